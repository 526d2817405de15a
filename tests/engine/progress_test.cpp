// Following and stopping the work on a package: the bytes read are reported
// up to the package's size, and a package stopped by its caller writes
// nothing, whichever way it is inflated and whenever it is stopped.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "Changetocon/api/Changetocon.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::ToBytes;

// Random bytes hardly compress, so the package is as large as its member.
Bytes Noise(std::size_t size) {
  std::mt19937 random(7);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

const Bytes& LargePackage() {
  static const Bytes package = testing::BuildPackage({{"knit.SET", Noise(2 << 20)}, {"knit.ppp", ToBytes("p")}});
  return package;
}

struct Way {
  const char* name;
  std::uint64_t wholeInflateLimit;
};
constexpr Way kWays[] = {{"inflated whole", kDefaultWholeInflateLimit}, {"streamed", 0}};

TEST(ReadProgress, CountsUpToThePackageSizeInSteps) {
  TempDir dir;
  testing::WriteFile(dir / "big.001", LargePackage());
  const std::uint64_t size = fs::file_size(dir / "big.001");
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    std::vector<std::uint64_t> reads;
    EngineOptions options;
    options.wholeInflateLimit = way.wholeInflateLimit;
    options.readProgress = [&](std::uint64_t read, std::uint64_t total) {
      EXPECT_EQ(total, size);
      reads.push_back(read);
    };
    ASSERT_TRUE(ConvertPackage(dir / "big.001", std::nullopt, ConvertOptions{}, options).ok());
    ASSERT_GE(reads.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reads.begin(), reads.end()));
    EXPECT_EQ(reads.back(), size);
    // Throttled: a report for every few hundred kilobytes, not every read.
    EXPECT_LE(reads.size(), size / (256 * 1024) + 2);
  }
}

TEST(ReadProgress, SmallPackageReportsOnceAtTheEnd) {
  TempDir dir;
  testing::WriteFile(dir / "small.001", testing::BuildPackage({{"knit.SET", ToBytes("s")}}));
  std::vector<std::uint64_t> reads;
  EngineOptions options;
  options.readProgress = [&](std::uint64_t read, std::uint64_t) { reads.push_back(read); };
  ASSERT_TRUE(ConvertPackage(dir / "small.001", std::nullopt, ConvertOptions{}, options).ok());
  EXPECT_EQ(reads, std::vector<std::uint64_t>{fs::file_size(dir / "small.001")});
}

// When the caller says stop: at once, half-way through the reading, or
// after the whole package was read (just before the outputs are placed).
enum class StopAt { First, HalfWay, AfterReading };

TEST(Cancel, StoppedPackageWritesNothingAndKeepsEarlierOutputs) {
  for (const Way& way : kWays) {
    for (StopAt stop : {StopAt::First, StopAt::HalfWay, StopAt::AfterReading}) {
      for (bool unpack : {false, true}) {
        SCOPED_TRACE(std::string(way.name) + (unpack ? " unpack" : " convert") + " stop " +
                     std::to_string(static_cast<int>(stop)));
        TempDir dir;
        testing::WriteFile(dir / "big.001", LargePackage());
        testing::WriteFile(dir / "big.set", ToBytes("earlier output"));
        testing::WriteFile(dir / "ppp", testing::BuildPackage({{"x.SET", ToBytes("second")}}));
        const std::uint64_t size = fs::file_size(dir / "big.001");
        std::uint64_t readSoFar = 0;
        EngineOptions options;
        options.wholeInflateLimit = way.wholeInflateLimit;
        options.readProgress = [&](std::uint64_t read, std::uint64_t) { readSoFar = read; };
        options.cancelRequested = [&] {
          switch (stop) {
            case StopAt::First: return true;
            case StopAt::HalfWay: return readSoFar >= size / 2;
            case StopAt::AfterReading: return readSoFar == size;
          }
          return false;
        };
        const Report report = unpack ? UnpackPackage(dir / "big.001", std::nullopt, options)
                                     : ConvertPackage(dir / "big.001", std::nullopt, ConvertOptions{}, options);
        EXPECT_EQ(report.code, ResultCode::Cancelled);
        ASSERT_EQ(report.errors.size(), 1u);
        EXPECT_EQ(report.errors[0].kind, ErrorKind::Cancelled);
        EXPECT_TRUE(report.written.empty());
        // Nothing new, the earlier output as it was, and the second
        // package "ppp" not started.
        EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"big.001", "big.set", "ppp"}));
        EXPECT_EQ(testing::ReadFile(dir / "big.set"), ToBytes("earlier output"));
        EXPECT_EQ(report.packages.size(), 1u);
      }
    }
  }
}

// An exception from inside the work (here the caller's own callback
// throws, at each of the points where it is asked) ended the process
// through the front end, and an unpack left its lock file and temporaries
// behind. It fails the package alone, with what it said; whatever was
// staged is taken back.
TEST(UnexpectedFault, FailsThePackageAndLeavesNothingBehind) {
  enum class Command { Convert, Unpack, List };
  for (const Way& way : kWays) {
    for (StopAt stop : {StopAt::First, StopAt::HalfWay, StopAt::AfterReading}) {
      for (Command command : {Command::Convert, Command::Unpack, Command::List}) {
        SCOPED_TRACE(std::string(way.name) + " command " + std::to_string(static_cast<int>(command)) + " thrown at " +
                     std::to_string(static_cast<int>(stop)));
        TempDir dir;
        testing::WriteFile(dir / "big.001", LargePackage());
        testing::WriteFile(dir / "big.set", ToBytes("earlier output"));
        const std::uint64_t size = fs::file_size(dir / "big.001");
        std::uint64_t readSoFar = 0;
        EngineOptions options;
        options.wholeInflateLimit = way.wholeInflateLimit;
        options.readProgress = [&](std::uint64_t read, std::uint64_t) { readSoFar = read; };
        options.cancelRequested = [&] {
          const bool now = stop == StopAt::First || (stop == StopAt::HalfWay && readSoFar >= size / 2) ||
                           (stop == StopAt::AfterReading && readSoFar == size);
          if (now) throw std::runtime_error("thrown by the callback");
          return false;
        };
        const fs::path package = dir / "big.001";
        const Report report = command == Command::Unpack ? UnpackPackage(package, std::nullopt, options)
                              : command == Command::List ? ListPackage(package, ConvertOptions{}, options)
                                                         : ConvertPackage(package, std::nullopt, ConvertOptions{}, options);
        EXPECT_EQ(report.code, ResultCode::Failed);
        ASSERT_EQ(report.errors.size(), 1u);
        EXPECT_EQ(report.errors[0].kind, ErrorKind::Unexpected);
        EXPECT_EQ(report.errors[0].file, PathToUtf8(package));
        EXPECT_EQ(report.errors[0].osReason, "thrown by the callback");
        EXPECT_TRUE(report.written.empty());
        // No lock file, no temporary, the earlier output as it was.
        EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"big.001", "big.set"}));
        EXPECT_EQ(testing::ReadFile(dir / "big.set"), ToBytes("earlier output"));
      }
    }
  }
}

TEST(Cancel, NeverAskedStopIsAnOrdinaryConversion) {
  TempDir dir;
  testing::WriteFile(dir / "big.001", LargePackage());
  EngineOptions options;
  int asked = 0;
  options.cancelRequested = [&] {
    ++asked;
    return false;
  };
  const Report report = ConvertPackage(dir / "big.001", std::nullopt, ConvertOptions{}, options);
  ASSERT_TRUE(report.ok());
  EXPECT_GT(asked, 3);  // between pieces, not only once
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"big.001", "big.ppp", "big.set"}));
}

}  // namespace
}  // namespace changetocon
