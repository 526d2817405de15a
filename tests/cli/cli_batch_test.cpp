// `changetocon convert -j N`: packages convert N at a time, and what the
// tool prints and returns is the same as converting them one by one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/CliRunner.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::CliRun;
using testing::RunCli;
using testing::TempDir;
using testing::ToBytes;

Bytes SettingsPackage(std::size_t size, std::uint8_t fill) {
  return testing::BuildPackage({{"a.SET", Bytes(size, fill)}});
}

class CliBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("CHANGETOCON_CLI") == nullptr) GTEST_SKIP() << "CHANGETOCON_CLI not set";
    // The first package takes longest, so with -j the later ones finish first.
    testing::WriteFile(dir_ / "big.001", SettingsPackage(8u << 20, 'b'));
    for (const char* name : {"s1.001", "s2.001", "s3.001", "s4.001", "s5.001"})
      testing::WriteFile(dir_ / name, SettingsPackage(100, 's'));
    testing::WriteFile(dir_ / "bad.001", ToBytes("not gzip"));
  }
  TempDir dir_;
};

TEST_F(CliBatch, LinesAndStatusInInputOrderWhateverFinishesFirst) {
  const std::string packages = "big.001 s1.001 bad.001 s2.001 missing.001 s3.001 s4.001 s5.001";
  const CliRun run = RunCli(dir_, "convert -j 4 " + packages);
  EXPECT_EQ(run.status, 2) << run.err;  // the worst of 2 (bad) and 1 (missing)
  EXPECT_EQ(run.out,
            "big.001: wrote big.set\n"
            "s1.001: wrote s1.set\n"
            "s2.001: wrote s2.set\n"
            "s3.001: wrote s3.set\n"
            "s4.001: wrote s4.set\n"
            "s5.001: wrote s5.set\n");
  // Not a terminal: no progress line, only the messages, in input order.
  EXPECT_EQ(run.err,
            "changetocon: bad.001: not a package -- not in gzip format (incorrect header check)\n"
            "changetocon: missing.001: cannot open: No such file or directory\n"
            "changetocon: 2 of 8 packages failed\n");
}

TEST_F(CliBatch, SameOutputWithAnyNumberOfJobs) {
  const std::string packages = "s1.001 bad.001 big.001 missing.001 s2.001 s3.001";
  for (const std::string flags : {"-v", "-q", ""}) {
    const CliRun one = RunCli(dir_, "convert -j 1 " + flags + " " + packages);
    for (const char* jobs : {"-j 2", "-j 3", "--jobs 16", ""}) {
      const CliRun many = RunCli(dir_, "convert " + std::string(jobs) + " " + flags + " " + packages);
      EXPECT_EQ(many.status, one.status) << jobs << " " << flags;
      EXPECT_EQ(many.out, one.out) << jobs << " " << flags;
      EXPECT_EQ(many.err, one.err) << jobs << " " << flags;
    }
  }
}

TEST_F(CliBatch, AllGoodIsStatusZero) {
  const CliRun run = RunCli(dir_, "convert -q -j 2 s1.001 s2.001 s3.001");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(testing::ReadFile(dir_ / "s3.set"), Bytes(100, 's'));
}

// Two packages that write the same files: the later one wins, as without -j.
TEST_F(CliBatch, PackagesWritingTheSameFilesKeepInputOrder) {
  testing::WriteFile(dir_ / "twin.001", SettingsPackage(4u << 20, '1'));
  testing::WriteFile(dir_ / "twin.002", SettingsPackage(10, '2'));
  fs::create_directory(dir_ / "out");
  // The written member, told apart by its size (4 MiB or 10 bytes) and fill.
  auto written = [&] {
    const Bytes set = testing::ReadFile(dir_ / "out" / "twin.set");
    return std::to_string(set.size()) + " x " + (set.empty() ? std::string() : std::string(1, static_cast<char>(set[0])));
  };
  for (int round = 0; round < 3; ++round) {
    const CliRun run = RunCli(dir_, "convert -q -j 2 twin.001 twin.002 -o out");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(written(), "10 x 2");
  }
  const CliRun run = RunCli(dir_, "convert -q -j 2 twin.002 out/../twin.001 -o out");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(written(), std::to_string(4u << 20) + " x 1");
}

// Every package beside a file "ppp" converts it too, into the same files:
// those packages must not replace them at the same time.
TEST_F(CliBatch, PackagesBesideAPppFileShareItsOutputsInTurn) {
  TempDir dir;
  testing::WriteFile(dir / "ppp", SettingsPackage(2u << 20, 'p'));
  std::string packages;
  for (int i = 0; i < 8; ++i) {
    const std::string name = std::string("q").append(std::to_string(i)).append(".001");
    testing::WriteFile(dir / name, SettingsPackage(10, 'q'));
    packages.append(" ").append(name);
  }
  const CliRun one = RunCli(dir, "convert -j 1" + packages);
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_NE(one.out.find("q7.001: wrote q7.set ppp.set\n"), std::string::npos) << one.out;
  for (int round = 0; round < 3; ++round) {
    const CliRun many = RunCli(dir, "convert -j 4" + packages);
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(many.err, "");
  }
}

TEST_F(CliBatch, JobsMustBePositive) {
  for (const char* arguments : {"convert -j 0 s1.001", "convert -j x s1.001", "convert -j -1 s1.001"}) {
    const CliRun run = RunCli(dir_, arguments);
    EXPECT_EQ(run.status, 64) << arguments;
    EXPECT_NE(run.err.find("-j"), std::string::npos) << arguments << "\n" << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "s1.set")) << arguments;
  }
}

}  // namespace
}  // namespace changetocon
