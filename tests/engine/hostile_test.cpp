// Malformed packages, whole: every case is converted and unpacked from a
// file, and must give its result code and error, name the package, and
// leave the directory as the case says (for a failure: the package alone,
// no output and no temporary file).
#include <gtest/gtest.h>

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

// One MiB caps the inflated image in every run here. The small fixtures fit well below it, while
// the bomb rows exceed it without needing large allocations: 4 MiB in one member, or 2 x 700 KiB =
// 1400 KiB over two.
constexpr std::uint64_t kImageLimit = 1 << 20;

// Every entry of a directory, hidden ones and directories included, sorted.
std::vector<std::string> Entries(const fs::path& directory) {
  // directory_iterator leaves out "." and ".." and does not descend, so a created folder appears
  // as one name. Its order is unspecified, which is why the names are sorted before they are
  // compared. The order is by byte value: "KnitCA1.tar", then "a.SET", then "a.ppp".
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the first `size` bytes. A size beyond the end would pad with zeros instead of cutting, so
// callers must pass less than the current length.
Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// XOR with 0xFF inverts all eight bits, so the byte is certain to differ from what it was,
// whatever the compressor produced. The checked `at` throws if the offset lies outside the data.
Bytes Flip(Bytes bytes, std::size_t offset) {
  bytes.at(offset) ^= 0xFF;
  return bytes;
}

// Unlike Flip, this forces an exact value, for rows where the result depends on which bits are
// set. It works on its own copy, so one good file can serve many rows.
Bytes Set(Bytes bytes, std::size_t offset, std::uint8_t value) {
  bytes.at(offset) = value;
  return bytes;
}

// Two pass-through members, enough data that the deflate stream has a middle.
Bytes GoodImage() {
  // These two names convert to abc.set and abc.ppp, the `both` list, and unpack to `unpackedBoth`.
  // Changing a name here means changing those lists.
  return TarBuilder().Add("a.SET", Bytes(3000, 's')).Add("a.ppp", ToBytes("p")).Build();
}

// The content is the same whatever the name, so a difference in outcome between such packages can
// only come from the name.
Bytes OneMember(const std::string& name) {
  return testing::Gzip(TarBuilder().Add(name, ToBytes("member")).Build());
}

// A GNU long-name record for the next member, written by hand so that the
// member's own header can carry a harmless name.
Bytes GnuLongName(const std::string& name) {
  // The terminating NUL counts as data, so the size in the header is the name's length plus one.
  Bytes data = ToBytes(name);
  data.push_back(0);
  Bytes record = testing::TarHeader("././@LongLink", data.size(), 'L');
  record.insert(record.end(), data.begin(), data.end());
  // Pads the data to a whole 512-byte block, or the next header would be read from the wrong
  // place. For "sub/../../escape.SET" the data is 20 + 1 = 21 bytes and the padding 491. The outer
  // modulo makes the padding 0, not 512, when the data already fills its last block.
  record.resize(record.size() + (512 - data.size() % 512) % 512, 0);
  return record;
}

// One row serves two runs, convert and unpack, which share `code` and `error` but have separate
// file lists. An empty `error` means that the report must hold no errors at all. The lists may be
// in any order, since Check sorts them. Rows are filled by position, so a new field belongs at the
// end with a default, as `unpackWarning` has.
struct Case {
  std::string what;
  Bytes package;
  ResultCode code;
  std::optional<ErrorKind> error;             // the first error, when the package fails
  std::vector<std::string> converted;         // directory after converting, besides abc.001
  std::vector<std::string> unpacked;          // directory after unpacking, besides abc.001
  std::optional<WarningKind> unpackWarning{};  // a warning that unpacking must give
};

// Failure rows use this for both lists: the package must then be the only entry left.
const std::vector<std::string> none;
const std::vector<std::string> setOnly = {"abc.set"};
const std::vector<std::string> both = {"abc.ppp", "abc.set"};
// Unpacking also leaves KnitCA1.tar beside the members, so it is listed even in rows where no
// member may be unpacked.
const std::vector<std::string> unpackedBoth = {"KnitCA1.tar", "a.SET", "a.ppp"};
constexpr ResultCode failed = ResultCode::Failed;

// Most rows damage one good gzip file at a single place, so that each error kind is tied to one
// cause. The last rows append data after a complete gzip member, and there both commands must
// still succeed.
std::vector<Case> GzipCases() {
  const Bytes image = GoodImage();
  // The offsets below count on this layout: a 10-byte header, the deflate data, then an 8-byte
  // trailer with the CRC-32 first and the length last. So size - 8 is the first CRC byte and size
  // - 4 the first length byte. Byte 2 is the method and byte 3 the flags.
  const Bytes gz = testing::Gzip(image);
  // Byte 10 is the first deflate byte: 0x07 sets the final-block bit and block type 3, which
  // deflate reserves. Flags of 0xE0 set just the three reserved bits. In the row of many members,
  // each 700 KiB member is under the limit but the image is not, so the limit must hold for the
  // whole image. In the split archive, a.ppp sits in the second gzip member and must therefore be
  // absent from both lists.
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
      {"zlib-wrapped deflate", testing::ZlibWrapped(image), failed, ErrorKind::NotGzip, none, none},
      {"raw deflate", testing::RawDeflate(image), failed, ErrorKind::NotGzip, none, none},
      {"text", ToBytes("this is not a package\n"), failed, ErrorKind::NotGzip, none, none},
      {"gzip with an unknown method", Set(gz, 2, 7), failed, ErrorKind::NotGzip, none, none},
      {"gzip with reserved flag bits", Set(gz, 3, 0xE0), failed, ErrorKind::NotGzip, none, none},
      {"deflate block of the reserved type", Set(gz, 10, 0x07), failed, ErrorKind::CorruptGzip, none, none},
      {"decompression bomb over the limit", testing::Gzip(TarBuilder().Add("a.SET", Bytes(4 << 20, 0)).Build()),
       failed, ErrorKind::ImageTooLarge, none, none},
      {"bomb of many members, each within the limit",
       testing::Gzip(TarBuilder().Add("a.SET", Bytes(700 << 10, 0)).Add("b.txt", Bytes(700 << 10, 0)).Build()),
       failed, ErrorKind::ImageTooLarge, none, none},
      // Only the first gzip member is read; what follows is warned about.
      {"zero padding after the gzip member", testing::Concat({gz, Bytes(3000, 0)}), ResultCode::Success,
       std::nullopt, both, unpackedBoth},
      {"junk after the gzip member", testing::Concat({gz, ToBytes("junk")}), ResultCode::Success, std::nullopt,
       both, unpackedBoth, WarningKind::TrailingBytesIgnored},
      {"the archive split into two gzip members",
       testing::Concat({testing::Gzip(TarBuilder().Add("a.SET", "s").Build(false)),
                        testing::Gzip(TarBuilder().Add("a.ppp", "p").Build())}),
       ResultCode::Success, std::nullopt, setOnly, {"KnitCA1.tar", "a.SET"}, WarningKind::TrailingGzipMemberIgnored},
  };
}

// A package of a pass-through member and an "a.SET" whose size field holds `sizeField`.
Bytes Sized(std::string_view sizeField) {
  // The intact a.ppp comes first, so a size error is met only after a usable member has been seen.
  // The failure must still leave no output for that member. The real data is one byte, whatever
  // the field claims.
  return testing::Gzip(TarBuilder().Add("a.ppp", "p").AddWithSizeField("a.SET", sizeField, ToBytes("s")).Build());
}

// A GNU base-256 size field.
std::string Base256(std::uint64_t value) {
  // The top bit of the first byte marks the field as binary rather than octal text. The next bit,
  // 0x40, is the sign and stays clear, so the value is positive; twelve 0xFF bytes make the
  // negative field used below.
  std::string field(12, '\0');
  field[0] = '\x80';
  // Writes the value big-endian, lowest byte last. Eight steps, from byte 11 down to byte 4, cover
  // all 64 bits, and bytes 1 to 3 stay zero. For 2^40 the single 1 lands in byte 6.
  for (int i = 11; i >= 4; --i, value >>= 8) field[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
  return field;
}

// Rows that must fail are mixed with unusual but valid archives that must succeed. In the valid
// ones a normal member often follows the odd entry, so a reader that steps over too much or too
// little loses it.
std::vector<Case> ArchiveCases() {
  // Size fields are octal text. "00000003720" claims 2000 bytes where only "short" follows.
  // "40000006503" is 2^32 + 3395, which a 32-bit read would take for a plausible 3395. The hard
  // link claims octal 501 = 321 bytes; skipping a block for them would swallow the header of
  // a.SET. The folder entry's octal 12 matches its 10 data bytes, and that string needs an
  // explicit length because it contains NULs. In the pax size row the record's 1 must override the
  // header's 0, or the data block would be read as a header.
  return {
      {"zero-size member in the middle",
       testing::Gzip(TarBuilder().Add("a.SET", "s").Add("empty.txt", Bytes{}).AddDirectory("d/").Add("a.ppp", "p").Build()),
       ResultCode::Success, std::nullopt, {"abc.ppp", "abc.set"}, {"KnitCA1.tar", "a.SET", "a.ppp", "empty.txt"}},
      {"empty member of a known kind takes no slot",
       testing::Gzip(TarBuilder().Add("a.SET", Bytes{}).Add("a.ppp", "p").Build()), ResultCode::Success,
       std::nullopt, {"abc.ppp"}, unpackedBoth},
      // Old tar writers put the linked file's size in a hard link's header,
      // with no data after it.
      {"hard link with a size and no data",
       testing::Gzip(TarBuilder().AddWithSizeField("a.link", "00000000501", Bytes{}, '1').Add("a.SET", "s").Add("a.ppp", "p").Build()),
       ResultCode::Success, std::nullopt, both, unpackedBoth},
      {"member running past the data",
       testing::Gzip(TarBuilder().Add("a.ppp", "p").AddWithSizeField("a.SET", "00000003720", ToBytes("short")).Build(false)),
       failed, ErrorKind::TruncatedArchive, none, none},
      {"header cut short",
       testing::Gzip(testing::Concat({TarBuilder().Add("a.SET", "s").Build(false), Cut(testing::TarHeader("a.ppp", 1), 300)})),
       failed, ErrorKind::TruncatedArchive, none, none},
      // Sizes are read in full width: none wraps to a small or negative number.
      {"size field of 2^31 - 1", Sized("17777777777"), failed, ErrorKind::ImageTooLarge, none, none},
      {"size field of 2^32 - 1", Sized("37777777777"), failed, ErrorKind::ImageTooLarge, none, none},
      {"size field of 2^32 + 3395", Sized("40000006503"), failed, ErrorKind::ImageTooLarge, none, none},
      {"size field of 8^11 - 1", Sized("77777777777"), failed, ErrorKind::ImageTooLarge, none, none},
      {"base-256 size over the limit", Sized(Base256(std::uint64_t{1} << 40)), failed, ErrorKind::ImageTooLarge, none,
       none},
      {"negative base-256 size", Sized(std::string(12, '\xFF')), failed, ErrorKind::NegativeMemberSize, none, none},
      {"letters in the size field", Sized("zz"), failed, ErrorKind::BadSizeField, none, none},
      {"a non-octal digit in the size field", Sized("12x4"), failed, ErrorKind::BadSizeField, none, none},
      {"pax size record that is no number",
       testing::Gzip(TarBuilder().AddPaxHeader({{"size", "1e3"}}).Add("a.SET", "s").Build()), failed,
       ErrorKind::BadSizeField, none, none},
      {"base-256 size", testing::Gzip(TarBuilder().AddWithSizeField("a.SET", Base256(1), ToBytes("s")).Build()),
       ResultCode::Success, std::nullopt, setOnly, {"KnitCA1.tar", "a.SET"}},
      {"pax size record",
       testing::Gzip(
           TarBuilder().AddPaxHeader({{"size", "1"}}).AddWithSizeField("a.SET", "0", ToBytes("s")).Add("a.ppp", "p").Build()),
       ResultCode::Success, std::nullopt, both, unpackedBoth},
      // Header kinds that carry data but are no file: stepped over whole.
      {"GNU sparse member with extension headers",
       testing::Gzip(TarBuilder(TarFormat::Gnu).AddGnuSparse("holes.SET", Bytes(3000, 's'), 2).Add("a.ppp", "p").Build()),
       ResultCode::Success, std::nullopt, {"abc.ppp"}, {"KnitCA1.tar", "a.ppp"}, WarningKind::SparseMemberSkipped},
      {"pax sparse member",
       testing::Gzip(TarBuilder()
                         .AddPaxHeader({{"GNU.sparse.major", "1"}, {"GNU.sparse.minor", "0"},
                                        {"GNU.sparse.name", "holes.SET"}, {"GNU.sparse.realsize", "9000"}})
                         .Add("GNUSparseFile.0/holes.SET", Bytes(1536, 's'))
                         .Add("a.ppp", "p")
                         .Build()),
       ResultCode::Success, std::nullopt, {"abc.ppp"}, {"KnitCA1.tar", "a.ppp"}, WarningKind::SparseMemberSkipped},
      {"folder entry with data",
       testing::Gzip(TarBuilder(TarFormat::Gnu)
                         .AddWithSizeField("d/", "00000000012", ToBytes(std::string_view("Ya.SET\0\0\0\0", 10)), 'D')
                         .Add("a.SET", "s")
                         .Build()),
       ResultCode::Success, std::nullopt, setOnly, {"KnitCA1.tar", "a.SET"}},
  };
}

// Tar metadata, and names that would leave the directory: converted by
// their extension, never unpacked.
std::vector<Case> NameCases(const fs::path& outside) {
  // At 154 characters this exceeds the 100-byte name field of a tar header, so the name has to
  // travel in an extension record of the chosen format.
  const std::string longName = std::string(150, 'n') + ".SET";
  // 70010 bytes, above the 65536 of 64 KiB. The name is relative and has no "..", so only its
  // length can be the reason for refusing it.
  const std::string tooLong = "notes/" + std::string(70000, 'x') + ".txt";
  // Handwritten pax records begin with their own length in decimal, while the header's size is
  // octal. "22 path=../escape.SET" with its newline is 22 bytes, octal 26. The bad record claims
  // 99 but is 17 bytes long, octal 21. In the rows over 64 KiB the header name is OTHER.SET, so an
  // abc.set among the outputs would show that the reader had fallen back to it.
  return {
      {"pax long name", testing::Gzip(TarBuilder(TarFormat::Pax).Add(longName, "s").Build()), ResultCode::Success,
       std::nullopt, setOnly, {"KnitCA1.tar", longName}},
      {"GNU long name", testing::Gzip(TarBuilder(TarFormat::Gnu).Add(longName, "s").Build()), ResultCode::Success,
       std::nullopt, setOnly, {"KnitCA1.tar", longName}},
      {"GNU long-name record cut short",
       testing::Gzip(TarBuilder().AddRaw(testing::TarHeader("././@LongLink", 600, 'L')).AddRaw(Bytes(512, 'n')).Build(false)),
       failed, ErrorKind::TruncatedArchive, none, none},
      // A name that cannot be read whole leaves the member without one: it
      // is skipped, never taken under its header's name.
      {"pax record with a bad length leaves the member unnamed",
       testing::Gzip(TarBuilder()
                         .AddWithSizeField("PaxHeaders/x", "00000000021", ToBytes("99 path=evil.ppp\n"), 'x')
                         .Add("a.SET", "s")
                         .Build()),
       ResultCode::Success, std::nullopt, none, {"KnitCA1.tar"}, WarningKind::MemberNameUnreadable},
      {"GNU long name over 64 KiB",
       testing::Gzip(TarBuilder().AddRaw(GnuLongName(tooLong)).Add("example/OTHER.SET", "s").Add("a.ppp", "p").Build()),
       ResultCode::Success, std::nullopt, {"abc.ppp"}, {"KnitCA1.tar", "a.ppp"}, WarningKind::MemberNameUnreadable},
      {"pax path over 64 KiB",
       testing::Gzip(TarBuilder().AddPaxHeader({{"path", tooLong}}).Add("example/OTHER.SET", "s").Add("a.ppp", "p").Build()),
       ResultCode::Success, std::nullopt, {"abc.ppp"}, {"KnitCA1.tar", "a.ppp"}, WarningKind::MemberNameUnreadable},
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
  // The trace stays active for the whole function, including checks made inside `action`, so a
  // failure names its command and row.
  SCOPED_TRACE(std::string(command) + ": " + c.what);
  TempDir root;
  // The package sits one level below the temporary root, so a member that climbs out with "../"
  // lands in `root`, where the last check sees it.
  const fs::path directory = root / "pkg";
  fs::create_directory(directory);
  testing::WriteFile(directory / "abc.001", c.package);
  const Report report = action(directory / "abc.001");

  EXPECT_EQ(report.code, c.code);
  if (c.error) {
    // Must be an ASSERT, because errors[0] is read next. It returns from this function only, so
    // CheckAll goes on with the next run.
    ASSERT_FALSE(report.errors.empty());
    EXPECT_EQ(report.errors[0].kind, *c.error);
    EXPECT_EQ(fs::path(report.errors[0].file).filename(), "abc.001");
    // The report must agree with the directory: a failed run may not claim written files.
    EXPECT_TRUE(report.written.empty());
  } else {
    EXPECT_TRUE(report.errors.empty());
  }
  // The package itself must survive both commands, so it joins the expected names. Sorting then
  // matches the order of Entries: `both` becomes abc.001, abc.ppp, abc.set.
  std::vector<std::string> expected = expectedFiles;
  expected.push_back("abc.001");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(directory), expected);
  EXPECT_EQ(Entries(root.path()), std::vector<std::string>{"pkg"});  // nothing beside the directory
}

// Converts and unpacks every case.
void CheckAll(const std::vector<Case>& cases) {
  EngineOptions options;
  // Both commands get the same lowered limit, so an image that is too large for one is too large
  // for the other.
  options.imageLimit = kImageLimit;
  for (const Case& c : cases) {
    // Each Check call makes its own temporary directory, so files left by converting cannot affect
    // the unpack run of the same row.
    Check(c, c.converted, "convert",
          [&](const fs::path& package) { return ConvertPackage(package, std::nullopt, ConvertOptions{}, options); });
    Check(c, c.unpacked, "unpack", [&](const fs::path& package) {
      const Report report = UnpackPackage(package, std::nullopt, options);
      // The warning may stand anywhere in the list and others may accompany it. A row without one
      // makes no statement about warnings, so an unexpected warning does not fail it.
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

// The absolute-name row points into `outside`, beyond the root that Check inspects. The directory
// must therefore outlive all the runs and be examined separately afterwards.
TEST(HostilePackages, MetadataNamesMembersAndUnsafeNamesAreNeverUnpacked) {
  TempDir outside;
  CheckAll(NameCases(outside.path()));
  EXPECT_TRUE(Entries(outside.path()).empty());
}

}  // namespace
}  // namespace changetocon
