// Malformed packages, whole: every case is converted and unpacked from a
// file, and must give its result code and error, name the package, and
// leave the directory as the case says (for a failure: the package alone,
// no output and no temporary file).
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Changetocon/api/Changetocon.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TarBuilder;
using testing::TarFormat;
using testing::TempDir;
using testing::ToBytes;

// The bomb case expands to over 4 MiB and exceeds this limit; the images of the other cases are
// far smaller and reach the check they are meant for.
constexpr std::uint64_t kImageLimit = 1 << 20;

// Every entry of a directory, hidden ones and directories included, sorted.
std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  // Directory iteration has no set order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the first `size` bytes. The argument is a copy, so one good package can serve many cases;
// a size beyond the end would add zero bytes instead of cutting.
Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes Flip(Bytes bytes, std::size_t offset) {
  // Inverting all eight bits is sure to change the byte, and at() throws if the offset lies
  // outside the package.
  bytes.at(offset) ^= 0xFF;
  return bytes;
}

Bytes Set(Bytes bytes, std::size_t offset, std::uint8_t value) {
  bytes.at(offset) = value;
  return bytes;
}

Bytes ZlibWrapped(const Bytes& data) {
  Bytes out(compressBound(static_cast<uLong>(data.size())));
  // compress2 reads this as the room available and replaces it with the bytes written, hence the
  // resize afterwards.
  uLongf length = static_cast<uLongf>(out.size());
  compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), 6);
  out.resize(length);
  return out;
}

// Two pass-through members, enough data that the deflate stream has a middle.
Bytes GoodImage() {
  return TarBuilder().Add("a.SET", Bytes(3000, 's')).Add("a.ppp", ToBytes("p")).Build();
}

Bytes OneMember(const std::string& name) {
  return testing::Gzip(TarBuilder().Add(name, ToBytes("member")).Build());
}

// A GNU long-name record for the next member, written by hand so that the
// member's own header can carry a harmless name.
Bytes GnuLongName(const std::string& name) {
  // The record's data is the name with a closing zero byte, and the size in its header counts that
  // byte.
  Bytes data = ToBytes(name);
  data.push_back(0);
  Bytes record = testing::TarHeader("././@LongLink", data.size(), 'L');
  record.insert(record.end(), data.begin(), data.end());
  // Pads the data to a full 512-byte block. "sub/../../escape.SET" gives 21 bytes with its zero,
  // so 491 are added and the record is 1024 long. The outer % 512 adds nothing when the data
  // already fills its blocks.
  record.resize(record.size() + (512 - data.size() % 512) % 512, 0);
  return record;
}

// One package with its expected outcome for both operations. The fields are filled by position, so
// their order must match the tables below; the warning comes last with a default, so cases without
// one can leave it out.
struct Case {
  std::string what;
  Bytes package;
  ResultCode code;
  std::optional<ErrorKind> error;             // the first error, when the package fails
  std::vector<std::string> converted;         // directory after converting, besides abc.001
  std::vector<std::string> unpacked;          // directory after unpacking, besides abc.001
  std::optional<WarningKind> unpackWarning{};  // a warning that unpacking must give
};

const std::vector<std::string> none;
// Converted output takes its base name from the package abc.001 and its extension from the
// member's kind, so a.SET becomes abc.set.
const std::vector<std::string> setOnly = {"abc.set"};
constexpr ResultCode failed = ResultCode::Failed;

std::vector<Case> GzipCases() {
  const Bytes image = GoodImage();
  const Bytes gz = testing::Gzip(image);
  // Offsets follow the gzip layout: the method is at 2 (deflate is 8), the flags are at 3, and the
  // deflate data starts at 10. The low three bits of 0x07 mark a final block of type 3, which
  // deflate reserves. Cutting eight bytes leaves the data complete and removes only the CRC and
  // length, which still counts as truncated.
  return {
      {"empty file", {}, failed, ErrorKind::EmptyPackage, none, none},
      {"one byte", {0x1f}, failed, ErrorKind::NotGzip, none, none},
      {"cut inside the gzip header", Cut(gz, 5), failed, ErrorKind::TruncatedGzip, none, none},
      {"cut right after the gzip header", Cut(gz, 10), failed, ErrorKind::TruncatedGzip, none, none},
      {"cut inside the deflate data", Cut(gz, gz.size() / 2), failed, ErrorKind::TruncatedGzip, none, none},
      {"cut before the CRC trailer", Cut(gz, gz.size() - 8), failed, ErrorKind::TruncatedGzip, none, none},
      {"cut inside the length trailer", Cut(gz, gz.size() - 2), failed, ErrorKind::TruncatedGzip, none, none},
      {"bad CRC", Flip(gz, gz.size() - 8), failed, ErrorKind::BadGzipChecksum, none, none},
      {"bad length", Flip(gz, gz.size() - 4), failed, ErrorKind::BadGzipLength, none, none},
      {"plain tar, not gzip", image, failed, ErrorKind::NotGzip, none, none},
      {"zlib-wrapped deflate", ZlibWrapped(image), failed, ErrorKind::NotGzip, none, none},
      {"text", ToBytes("this is not a package\n"), failed, ErrorKind::NotGzip, none, none},
      {"gzip with an unknown method", Set(gz, 2, 7), failed, ErrorKind::NotGzip, none, none},
      {"gzip with reserved flag bits", Set(gz, 3, 0xE0), failed, ErrorKind::NotGzip, none, none},
      {"deflate block of the reserved type", Set(gz, 10, 0x07), failed, ErrorKind::CorruptGzip, none, none},
      {"decompression bomb over the limit", testing::Gzip(TarBuilder().Add("a.SET", Bytes(4 << 20, 0)).Build()),
       failed, ErrorKind::ImageTooLarge, none, none},
  };
}

std::vector<Case> ArchiveCases() {
  // Size fields are octal. 3720 is 2000 bytes, but only 5 follow. 37777777777 is 2^32 - 1, which
  // is -1 as a signed 32-bit number; 77777777777 is 2^33 - 1 and does not fit 32 bits; 17777777777
  // is 2^31 - 1, still positive, so it fails for lack of data. In these cases a good a.ppp comes
  // first, and it must not be written either.
  return {
      {"zero-size member in the middle",
       testing::Gzip(TarBuilder().Add("a.SET", "s").Add("empty.txt", Bytes{}).AddDirectory("d/").Add("a.ppp", "p").Build()),
       ResultCode::Success, std::nullopt, {"abc.ppp", "abc.set"}, {"KnitCA1.tar", "a.SET", "a.ppp"}},
      {"member running past the data",
       testing::Gzip(TarBuilder().Add("a.ppp", "p").AddWithSizeField("a.SET", "00000003720", ToBytes("short")).Build(false)),
       failed, ErrorKind::TruncatedArchive, none, none},
      {"header cut short",
       testing::Gzip(testing::Concat({TarBuilder().Add("a.SET", "s").Build(false), Cut(testing::TarHeader("a.ppp", 1), 300)})),
       failed, ErrorKind::TruncatedArchive, none, none},
      {"negative size field",
       testing::Gzip(TarBuilder().Add("a.ppp", "p").AddWithSizeField("a.SET", "37777777777", ToBytes("s")).Build()),
       failed, ErrorKind::NegativeMemberSize, none, none},
      {"size field beyond 32 bits",
       testing::Gzip(TarBuilder().Add("a.ppp", "p").AddWithSizeField("a.SET", "77777777777", ToBytes("s")).Build()),
       failed, ErrorKind::NegativeMemberSize, none, none},
      {"huge size field",
       testing::Gzip(TarBuilder().Add("a.ppp", "p").AddWithSizeField("a.SET", "17777777777", ToBytes("s")).Build()),
       failed, ErrorKind::TruncatedArchive, none, none},
  };
}

// Tar metadata, and names that would leave the directory: converted by
// their extension, never unpacked.
std::vector<Case> NameCases(const fs::path& outside) {
  // At 154 characters the name does not fit the 100-byte field of a tar header, so it has to
  // travel in a metadata record.
  const std::string longName = std::string(150, 'n') + ".SET";
  // A pax record starts with its own length. "22 path=../escape.SET\n" is 22 bytes, 26 in octal,
  // and is obeyed. The evil.ppp record has 17 bytes but claims 99, so it is ignored and the member
  // keeps the name a.SET; otherwise abc.ppp would appear. Names that leave the directory still
  // convert, because only their extension is used, but unpacking warns and writes KnitCA1.tar
  // alone.
  return {
      {"pax long name", testing::Gzip(TarBuilder(TarFormat::Pax).Add(longName, "s").Build()), ResultCode::Success,
       std::nullopt, setOnly, {"KnitCA1.tar", longName}},
      {"GNU long name", testing::Gzip(TarBuilder(TarFormat::Gnu).Add(longName, "s").Build()), ResultCode::Success,
       std::nullopt, setOnly, {"KnitCA1.tar", longName}},
      {"GNU long-name record cut short",
       testing::Gzip(TarBuilder().AddRaw(testing::TarHeader("././@LongLink", 600, 'L')).AddRaw(Bytes(512, 'n')).Build(false)),
       failed, ErrorKind::TruncatedArchive, none, none},
      {"pax record with a bad length names nothing",
       testing::Gzip(TarBuilder()
                         .AddWithSizeField("PaxHeaders/x", "00000000021", ToBytes("99 path=evil.ppp\n"), 'x')
                         .Add("a.SET", "s")
                         .Build()),
       ResultCode::Success, std::nullopt, setOnly, {"KnitCA1.tar", "a.SET"}},
      {"name with ../", OneMember("../a.SET"), ResultCode::Success, std::nullopt, setOnly, {"KnitCA1.tar"},
       WarningKind::UnsafeMemberName},
      {"pax path leaving the directory",
       testing::Gzip(TarBuilder()
                         .AddWithSizeField("PaxHeaders/a", "00000000026", ToBytes("22 path=../escape.SET\n"), 'x')
                         .Add("a.SET", "s")
                         .Build()),
       ResultCode::Success, std::nullopt, setOnly, {"KnitCA1.tar"}, WarningKind::UnsafeMemberName},
      {"GNU long name leaving the directory",
       testing::Gzip(TarBuilder().AddRaw(GnuLongName("sub/../../escape.SET")).Add("a.SET", "s").Build()),
       ResultCode::Success, std::nullopt, setOnly, {"KnitCA1.tar"}, WarningKind::UnsafeMemberName},
      {"absolute name", OneMember((outside / "a.SET").string()), ResultCode::Success, std::nullopt, setOnly,
       {"KnitCA1.tar"}, WarningKind::UnsafeMemberName},
  };
}

// Runs `action` on abc.001 holding `c.package` in root/pkg and checks the outcome.
template <typename Action>
void Check(const Case& c, const std::vector<std::string>& expectedFiles, const char* command, Action action) {
  SCOPED_TRACE(std::string(command) + ": " + c.what);
  TempDir root;
  // The package sits one level below the temporary root, so a member written through "../" would
  // land in the root, where the last check would find it.
  const fs::path directory = root / "pkg";
  fs::create_directory(directory);
  testing::WriteFile(directory / "abc.001", c.package);
  const Report report = action(directory / "abc.001");

  EXPECT_EQ(report.code, c.code);
  if (c.error) {
    // Ends this check when no error was reported, since the lines below read the first one.
    ASSERT_FALSE(report.errors.empty());
    EXPECT_EQ(report.errors[0].kind, *c.error);
    EXPECT_EQ(fs::path(report.errors[0].file).filename(), "abc.001");
    EXPECT_TRUE(report.written.empty());
  } else {
    EXPECT_TRUE(report.errors.empty());
  }
  // The package itself must survive every operation, so its name joins the expected ones, which
  // are sorted again to match Entries.
  std::vector<std::string> expected = expectedFiles;
  expected.push_back("abc.001");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(directory), expected);
  EXPECT_EQ(Entries(root.path()), std::vector<std::string>{"pkg"});  // nothing beside the directory
}

// Converts and unpacks every case.
void CheckAll(const std::vector<Case>& cases) {
  EngineOptions options;
  options.imageLimit = kImageLimit;
  for (const Case& c : cases) {
    // Check makes a new directory on each call, so converted files cannot appear among the
    // unpacked ones.
    Check(c, c.converted, "convert",
          [&](const fs::path& package) { return ConvertPackage(package, std::nullopt, kDefaultFlags, options); });
    Check(c, c.unpacked, "unpack", [&](const fs::path& package) {
      const Report report = UnpackPackage(package, std::nullopt, options);
      // Warnings are tested inside the action because Check looks only at the code, the errors and
      // the files. Other warnings may accompany the expected one.
      if (c.unpackWarning) {
        EXPECT_TRUE(std::any_of(report.warnings.begin(), report.warnings.end(),
                                [&](const Warning& w) { return w.kind == *c.unpackWarning; }));
      }
      return report;
    });
  }
}

TEST(HostilePackages, DamagedOrForeignGzipFailsAndWritesNothing) { CheckAll(GzipCases()); }

TEST(HostilePackages, DamagedArchivesFailAndWriteNothingButEmptyMembersAreSkipped) { CheckAll(ArchiveCases()); }

TEST(HostilePackages, MetadataNamesMembersAndUnsafeNamesAreNeverUnpacked) {
  // The absolute-name case points into this real directory, where a write could succeed. It has to
  // exist until CheckAll is done, and must then still be empty.
  TempDir outside;
  CheckAll(NameCases(outside.path()));
  EXPECT_TRUE(Entries(outside.path()).empty());
}

}  // namespace
}  // namespace changetocon
