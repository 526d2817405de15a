#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "Changetocon/read/TarWalker.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

using testing::Bytes;
using testing::TarBuilder;
using testing::TarFormat;

struct Seen {
  std::string name;
  Bytes data;
  std::uint64_t headerOffset = 0;
};

class Recorder final : public TarVisitor {
 public:
  Status BeginMember(const TarMember& member) override {
    members.push_back({member.name, {}, member.headerOffset});
    return Status::Ok();
  }
  Status MemberData(ConstByteSpan bytes) override {
    members.back().data.insert(members.back().data.end(), bytes.begin(), bytes.end());
    return Status::Ok();
  }
  Status EndMember() override {
    ++ended;
    return Status::Ok();
  }
  void SparseMember(const TarMember& member) override { sparse.push_back(member.name); }
  void UnreadableMember(const TarMember& member) override {
    EXPECT_TRUE(member.name.empty());
    unreadable.push_back(member.headerOffset);
  }
  Status LinkMember(const TarMember& member, const TarLink& link) override {
    EXPECT_EQ(member.size, 0u);
    links.push_back({member.name, link});
    return Status::Ok();
  }
  void MalformedPaxHeader(std::uint64_t offset) override { malformedPax.push_back(offset); }
  std::vector<Seen> members;
  std::vector<std::string> sparse;
  std::vector<std::uint64_t> unreadable;
  std::vector<std::pair<std::string, TarLink>> links;
  std::vector<std::uint64_t> malformedPax;
  int ended = 0;
};

struct Walked {
  Status status;
  std::vector<Seen> members;
  std::vector<std::string> sparse;
  std::vector<std::uint64_t> unreadable;
  std::vector<std::pair<std::string, TarLink>> links;
  std::vector<std::uint64_t> malformedPax;
  int ended = 0;
};

constexpr std::uint64_t kNoLimit = UINT64_MAX;

Walked Walk(const Bytes& image, std::size_t chunk = 1 << 20, std::uint64_t imageLimit = kNoLimit) {
  Recorder recorder;
  TarWalker walker(recorder, imageLimit);
  Walked out;
  for (std::size_t at = 0; at < image.size() && out.status.ok(); at += chunk)
    out.status = walker.Feed(ConstByteSpan(image).subspan(at, std::min(chunk, image.size() - at)));
  if (out.status.ok()) out.status = walker.Finish();
  out.members = recorder.members;
  out.sparse = recorder.sparse;
  out.unreadable = recorder.unreadable;
  out.links = recorder.links;
  out.malformedPax = recorder.malformedPax;
  out.ended = recorder.ended;
  return out;
}

// An 11-digit octal size field.
std::string Octal(std::uint64_t value) {
  // Digits are filled in from the right and the rest stay '0': 70011 gives 00000210573. Values of
  // 8^11 and up would lose their top digits.
  std::string digits(11, '0');
  for (std::size_t i = digits.size(); i-- > 0; value /= 8) digits[i] = static_cast<char>('0' + value % 8);
  return digits;
}

std::vector<std::string> Names(const Walked& walked) {
  std::vector<std::string> names;
  for (const auto& m : walked.members) names.push_back(m.name);
  return names;
}

// The 12-byte size field: octal with spaces and zero bytes skipped
// anywhere, in full width; GNU base-256; anything else is damage.
TEST(ParseSizeField, ReadsEveryFormInFullWidth) {
  using Error = SizeField::Error;
  struct Case {
    std::string_view field;  // 12 bytes
    std::uint64_t value;
    Error error;
  };
  using namespace std::string_view_literals;
  // Octal 1750 is 512 + 448 + 40 = 1000, and base-256 03 E8 is 3 * 256 + 232, the same. The sv
  // suffix keeps the zero bytes inside the literals; one literal is split before 1750, since \0
  // followed by digits would be read as a longer octal escape. In base-256 a 1 in the fifth byte
  // is worth 2^56, in the fourth 2^64, which does not fit and gives the largest value instead of
  // wrapping to 0.
  const Case cases[] = {
      {"00000001750 "sv, 1000, Error::None},
      {"   1750\0\0\0\0\0"sv, 1000, Error::None},
      {"17 50\0\0\0\0\0\0\0"sv, 1000, Error::None},
      {"1 7 5 0     "sv, 1000, Error::None},
      {"\0\0\0\0\0\0\0\0" "1750"sv, 1000, Error::None},
      {"\0\0\0\0\0\0\0\0\0\0\0\0"sv, 0, Error::None},
      {"            "sv, 0, Error::None},
      {"17777777777\0"sv, 0x7FFFFFFF, Error::None},
      {"20000000000\0"sv, std::uint64_t{1} << 31, Error::None},        // 2^31: not negative
      {"37777777777\0"sv, 0xFFFFFFFF, Error::None},
      {"40000000000\0"sv, std::uint64_t{1} << 32, Error::None},        // 2^32: not 0
      {"40000000010\0"sv, (std::uint64_t{1} << 32) + 8, Error::None},  // not 8
      {"40000006503\0"sv, (std::uint64_t{1} << 32) + 3395, Error::None},
      {"77777777777\0"sv, (std::uint64_t{1} << 33) - 1, Error::None},  // 8^11 - 1
      {"777777777777"sv, (std::uint64_t{1} << 36) - 1, Error::None},    // twelve digits, no NUL
      {"\x80\0\0\0\0\0\0\0\0\0\x03\xE8"sv, 1000, Error::None},            // base-256, small
      {"\x80\0\0\0\x01\0\0\0\0\0\0\x05"sv, (std::uint64_t{1} << 56) + 5, Error::None},
      {"\x80\0\0\x01\0\0\0\0\0\0\0\0"sv, UINT64_MAX, Error::None},          // beyond 64 bits
      {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, 0, Error::Negative},  // base-256 -1
      {"\xC0\0\0\0\0\0\0\0\0\0\0\0"sv, 0, Error::Negative},
      {"zz\0\0\0\0\0\0\0\0\0\0"sv, 0, Error::NotOctal},
      {"12x4\0\0\0\0\0\0\0\0"sv, 0, Error::NotOctal},
      {"00000001758\0"sv, 0, Error::NotOctal},  // 8 is no octal digit
      {"-0000001750\0"sv, 0, Error::NotOctal},
      {"0000000175\n\0"sv, 0, Error::NotOctal},
      {"0000000175\x7F\0"sv, 0, Error::NotOctal},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.field.size(), 12u) << ::testing::PrintToString(c.field);
    const SizeField parsed = ParseSizeField(testing::ToBytes(c.field));
    EXPECT_EQ(parsed.error, c.error) << ::testing::PrintToString(c.field);
    if (c.error == Error::None) {
      EXPECT_EQ(parsed.value, c.value) << ::testing::PrintToString(c.field);
    }
  }
}

// The long name has 90 + 12 = 102 characters, more than the 100 a tar header's name field holds,
// so each format needs its own way to store it. V7 has none and gets only the short names.
TEST(TarWalker, ReadsEveryWritersNames) {
  const std::string longDir(90, 'd');
  const std::string longName = longDir + "/pattern.PAT";
  for (TarFormat format : {TarFormat::Ustar, TarFormat::Gnu, TarFormat::Pax, TarFormat::V7}) {
    TarBuilder tar(format);
    tar.Add("a.CNT", "row").Add("sub/b.PAT", "pat");
    if (format != TarFormat::V7) tar.Add(longName, "long");
    const Walked walked = Walk(tar.Build());
    ASSERT_TRUE(walked.status.ok());
    std::vector<std::string> expected = {"a.CNT", "sub/b.PAT"};
    if (format != TarFormat::V7) expected.push_back(longName);
    EXPECT_EQ(Names(walked), expected) << static_cast<int>(format);
    EXPECT_EQ(walked.members[0].data, testing::ToBytes("row"));
  }
}

// Both names would fit a plain header. The first is forced into a pax record and the second is
// not, so a path kept too long would show as x/renamed.SET twice.
TEST(TarWalker, PaxPathRecordNamesTheNextMemberOnly) {
  TarBuilder tar(TarFormat::Pax);
  tar.PaxAlways().Add("x/renamed.SET", "set");
  tar.PaxAlways(false).Add("plain.PRM", "prm");
  const Walked walked = Walk(tar.Build());
  ASSERT_TRUE(walked.status.ok());
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"x/renamed.SET", "plain.PRM"}));
}

TEST(TarWalker, MetadataRecordsAreNeverMembers) {
  TarBuilder tar;
  const Bytes link = testing::ToBytes(std::string(200, 'k') + '\0');
  tar.AddWithSizeField("././@LongLink", "00000000311", link, 'K');   // long link target
  tar.AddWithSizeField("pax_global_header", "00000000023", testing::ToBytes("19 comment=global\n"), 'g');
  tar.Add("a.CNT", "row");
  const Walked walked = Walk(tar.Build());
  ASSERT_TRUE(walked.status.ok());
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"a.CNT"}));
}

// An empty file is a member (tar and bsdtar write it); a folder, a link, a
// device or a FIFO is not, and the walk goes on after each.
TEST(TarWalker, EmptyFilesAreMembersAndTheWalkGoesOn) {
  struct Case {
    char type;
    const char* name;
    bool member;
  };
  // Type '0', the zero byte of old archives and '7' mean a plain file. A name ending in '/' makes
  // a type '0' entry a folder, since V7 tar had no type for folders.
  const Case cases[] = {
      {'0', "empty.SET", true},  {'\0', "old.SET", true}, {'7', "contiguous.SET", true},
      {'0', "v7-folder/", false}, {'5', "dir", false},     {'1', "hard", false},
      {'2', "symbolic", false},   {'3', "char", false},    {'4', "block", false},
      {'6', "fifo", false},       {'V', "volume", false},
  };
  for (const Case& c : cases) {
    TarBuilder tar;
    tar.Add("first.CNT", "1").AddWithSizeField(c.name, "00000000000", Bytes{}, c.type).Add("last.PAT", "2");
    const Walked walked = Walk(tar.Build());
    ASSERT_TRUE(walked.status.ok()) << c.name;
    const std::vector<std::string> expected =
        c.member ? std::vector<std::string>{"first.CNT", c.name, "last.PAT"} : std::vector<std::string>{"first.CNT", "last.PAT"};
    EXPECT_EQ(Names(walked), expected) << c.name;
    EXPECT_EQ(walked.ended, static_cast<int>(expected.size())) << c.name;
    EXPECT_EQ(walked.members.back().data, testing::ToBytes("2")) << c.name;
  }
}

// Old writers (test_compat_tar_hardlink_1: 321 declared, no body) put the
// linked file's size in a link's header: links, devices and FIFOs carry no
// data whatever their size field says, or the next header would be read as
// their data. A hard link with a pax header of its own may carry its file's
// data; that is stepped over.
TEST(TarWalker, LinkEntriesWithASizeCarryNoData) {
  for (const char type : {'1', '2', '3', '4', '6'}) {
    TarBuilder tar;
    // Octal 501 is 321 bytes, which round up to one block: believed, that size would swallow
    // README's header and leave its text to be read as a header.
    tar.AddWithSizeField("link", "00000000501", Bytes{}, type).Add("README", "readme").Add("last.PAT", "2");
    const Walked walked = Walk(tar.Build());
    ASSERT_TRUE(walked.status.ok()) << type;
    EXPECT_EQ(Names(walked), (std::vector<std::string>{"README", "last.PAT"})) << type;
    EXPECT_EQ(walked.members.at(0).data, testing::ToBytes("readme")) << type;
  }
  TarBuilder pax;
  // With a pax header in front the size counts: octal 1000 is 512, one full block of 'h'. Taken as
  // a link without data, that block would be read as the next header.
  pax.AddPaxHeader({{"mtime", "1700000000"}})
      .AddWithSizeField("hard", "00000001000", Bytes(512, 'h'), '1')
      .Add("README", "readme");
  const Walked walked = Walk(pax.Build());
  ASSERT_TRUE(walked.status.ok());
  EXPECT_EQ(Names(walked), std::vector<std::string>{"README"});
  EXPECT_EQ(walked.members.at(0).data, testing::ToBytes("readme"));
}

TEST(TarWalker, EndsAtAZeroBlockOrAtTheEndOfTheData) {
  TarBuilder tar;
  tar.Add("a.CNT", "1");
  const Bytes closed = testing::Concat({tar.Build(), testing::TarHeader("after.SET", 1), Bytes(512, 'x')});
  EXPECT_EQ(Names(Walk(closed)), (std::vector<std::string>{"a.CNT"}));
  EXPECT_TRUE(Walk(tar.Build(false)).status.ok());  // no closing blocks
  // 512 + 3 bytes: the 509 that would fill the last block are not there, but no byte of the member
  // itself is lost, so Finish() must accept it.
  const Bytes unpadded = testing::Concat({testing::TarHeader("a.CNT", 3), testing::ToBytes("abc")});
  const Walked walked = Walk(unpadded);  // last member whole, its padding missing
  ASSERT_TRUE(walked.status.ok());
  EXPECT_EQ(walked.members.at(0).data, testing::ToBytes("abc"));
}

TEST(TarWalker, NextHeaderFollowsTheDataRoundedUpToBlocks) {
  for (std::size_t size : {511u, 512u, 513u, 1024u}) {
    TarBuilder tar;
    tar.Add("a.PAT", Bytes(size, 7)).Add("b.SET", "s");
    const Walked walked = Walk(tar.Build());
    ASSERT_TRUE(walked.status.ok());
    ASSERT_EQ(walked.members.size(), 2u);
    // One header, then whole blocks: 512 bytes of data put the next header at 1024, while 513 take
    // two blocks and put it at 1536. The sizes lie on both sides of that edge.
    EXPECT_EQ(walked.members[1].headerOffset, 512 + (size + 511) / 512 * 512) << size;
  }
}

TEST(TarWalker, RejectsHeadersAndMembersCutShortAndDamagedSizes) {
  TarBuilder good;
  good.Add("a.CNT", Bytes(1000, 1));
  const Bytes image = good.Build(false);
  struct Case {
    const char* what;
    Bytes image;
    ErrorKind kind;
    std::string member;
    std::uint64_t offset;
  };
  using namespace std::string_view_literals;
  // The good member in front takes 512 + 512 bytes, so bad.CNT's header is at 1024 and its offset
  // cannot be mistaken for an unset 0.
  const auto sized = [](std::string_view field) {
    return TarBuilder().Add("a.ppp", "p").AddWithSizeField("bad.CNT", field, Bytes(10, 0)).Build();
  };
  // An error points to the header of the member it hit, not to the byte where it showed: data cut
  // at 999 of 1000 bytes give offset 0. With a pax record it is still the member's own header,
  // after 512 bytes of pax header and 512 of records. A header cut short has no name to report,
  // and 100 zero bytes are a cut header too, not an end mark. Octal 40000006503 would be 3395 if
  // kept in 32 bits.
  const Case cases[] = {
      {"header cut", Bytes(image.begin(), image.begin() + 300), ErrorKind::TruncatedArchive, "", 0},
      {"data cut", Bytes(image.begin(), image.begin() + 512 + 999), ErrorKind::TruncatedArchive, "a.CNT", 0},
      {"header after a member cut", testing::Concat({image, Bytes(100, 0)}), ErrorKind::TruncatedArchive, "",
       1536},
      {"negative base-256 size", sized("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xF6"sv),
       ErrorKind::NegativeMemberSize, "bad.CNT", 1024},
      {"letters in the size", sized("zz"), ErrorKind::BadSizeField, "bad.CNT", 1024},
      {"a non-octal digit in the size", sized("12x4"), ErrorKind::BadSizeField, "bad.CNT", 1024},
      {"a pax size that is no number",
       TarBuilder().AddPaxHeader({{"size", "12x4"}}).Add("bad.CNT", "data").Build(), ErrorKind::BadSizeField,
       "bad.CNT", 1024},
      {"2^32 + 3395 bytes declared, 10 there", sized("40000006503"), ErrorKind::TruncatedArchive, "bad.CNT", 1024},
  };
  for (const Case& c : cases) {
    const Walked walked = Walk(c.image);
    ASSERT_FALSE(walked.status.ok()) << c.what;
    EXPECT_EQ(walked.status.problem().kind, c.kind) << c.what;
    EXPECT_EQ(walked.status.problem().member, c.member) << c.what;
    EXPECT_EQ(walked.status.problem().offset, c.offset) << c.what;
  }
}

// A bomb's header says how large it is: the walk fails there, before the
// member's data are read or anyone is told of the member.
TEST(TarWalker, MemberDeclaringMoreThanTheImageLimitFailsAtItsHeader) {
  constexpr std::uint64_t kLimit = 1 << 20;
  struct Case {
    const char* what;
    Bytes headers;
    std::string member;
  };
  // The first size equals the limit and exceeds it only by the 512 bytes of its header. 2^32 + 8
  // would pass as 8 if cut to 32 bits. The base-256 field holds 2^24, 16 MiB, and has its length
  // given because a zero byte would end a plain string. In the pax case the header says 0 and the
  // record 1280 MiB, so the limit has to be checked on the size in force.
  const Case cases[] = {
      {"octal", testing::TarHeader("big.SET", kLimit), "big.SET"},
      {"2^32 + 8 bytes", testing::TarHeader("big.SET", (std::uint64_t{1} << 32) + 8), "big.SET"},
      {"base-256",
       TarBuilder().AddWithSizeField("big.SET", std::string_view("\x80\0\0\0\0\0\0\0\x01\0\0\0", 12), {})
           .Build(false),
       "big.SET"},
      {"a pax size record",
       TarBuilder().AddPaxHeader({{"size", "1342177280"}}).AddWithSizeField("big.SET", "0", {}).Build(false),
       "big.SET"},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    TarWalker walker(recorder, kLimit);
    // Finish() is not called: it could fail for the missing data, and the error has to come from
    // the header alone.
    const Status status = walker.Feed(c.headers);  // up to the member's header, none of its data
    ASSERT_FALSE(status.ok()) << c.what;
    EXPECT_EQ(status.problem().kind, ErrorKind::ImageTooLarge) << c.what;
    EXPECT_EQ(status.problem().member, c.member) << c.what;
    EXPECT_TRUE(recorder.members.empty()) << c.what;
  }
  // Up to the limit, counting the header, is allowed.
  const Bytes fits = TarBuilder().Add("fits.SET", Bytes(kLimit - 512, 1)).Build(false);
  // 512 bytes of header and 1048064 of data come to exactly 1 MiB. Closing blocks would make the
  // image longer than the limit, so it is built without them.
  const Walked walked = Walk(fits, 1 << 20, kLimit);
  ASSERT_TRUE(walked.status.ok());
  EXPECT_EQ(walked.members.at(0).data.size(), kLimit - 512);
}

TEST(TarWalker, PaxSizeRecordGivesTheNextMembersSize) {
  const Bytes data(700, 'd');
  TarBuilder tar;
  // The header's own size is 0: without the record its data would be read as headers.
  tar.AddPaxHeader({{"size", "700"}}).AddWithSizeField("a.PAT", "00000000000", data);
  // 700 bytes fill two blocks, so b.SET is found only if the record's size governs the padding
  // too. Its own data show that the record ended with a.PAT.
  tar.Add("b.SET", "after");
  const Walked walked = Walk(tar.Build());
  ASSERT_TRUE(walked.status.ok());
  ASSERT_EQ(Names(walked), (std::vector<std::string>{"a.PAT", "b.SET"}));
  EXPECT_EQ(walked.members[0].data, data);
  EXPECT_EQ(walked.members[1].data, testing::ToBytes("after"));
}

TEST(TarWalker, EmptyPaxPathLeavesTheHeadersOwnName) {
  TarBuilder tar;
  // The later of two records with one key wins, and an empty value takes the key away: the name
  // falls back to the header's, not to first.SET.
  tar.AddPaxHeader({{"path", "first.SET"}, {"path", ""}}).Add("own.SET", "s");
  tar.AddPaxHeader({{"path", ""}, {"mtime", "1700000000"}}).Add("own.PRM", "p");
  const Walked walked = Walk(tar.Build());
  ASSERT_TRUE(walked.status.ok());
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"own.SET", "own.PRM"}));
}

// GNU sparse files in each of their forms: reported and stepped over whole,
// extension headers and all, and the member after them read in step.
TEST(TarWalker, SparseMembersAreSteppedOverWhole) {
  const Bytes stored(3000, 's');
  struct Case {
    const char* what;
    Bytes image;
    std::string sparseName;
  };
  // The place of the real name differs: the 'S' entries and pax 0.0 have it in the header, while
  // pax 0.1 and 1.0 put a substitute path there and the name in GNU.sparse.name. Pax 1.0 also
  // keeps its map in front of the data: one piece, at offset 6000, 3000 bytes long, which ends at
  // the real size of 9000.
  const Case cases[] = {
      {"GNU 'S' with two extension headers",
       TarBuilder(TarFormat::Gnu).AddGnuSparse("holes.SET", stored, 2).Add("after.SET", "a").Build(), "holes.SET"},
      {"GNU 'S' without extension headers",
       TarBuilder(TarFormat::Gnu).AddGnuSparse("holes.SET", stored, 0).Add("after.SET", "a").Build(), "holes.SET"},
      {"pax 0.0",
       TarBuilder()
           .AddPaxHeader({{"GNU.sparse.size", "9000"}, {"GNU.sparse.numblocks", "1"},
                          {"GNU.sparse.offset", "6000"}, {"GNU.sparse.numbytes", "3000"}})
           .Add("holes.SET", stored)
           .Add("after.SET", "a")
           .Build(),
       "holes.SET"},
      {"pax 0.1",
       TarBuilder()
           .AddPaxHeader({{"GNU.sparse.name", "holes.SET"}, {"GNU.sparse.map", "6000,3000"}})
           .Add("./GNUSparseFile.42/holes.SET", stored)
           .Add("after.SET", "a")
           .Build(),
       "holes.SET"},
      {"pax 1.0",
       TarBuilder()
           .AddPaxHeader({{"GNU.sparse.major", "1"}, {"GNU.sparse.minor", "0"}, {"GNU.sparse.name", "holes.SET"},
                          {"GNU.sparse.realsize", "9000"}})
           .Add("./GNUSparseFile.42/holes.SET", testing::Concat({testing::ToBytes("1\n6000\n3000\n"), stored}))
           .Add("after.SET", "a")
           .Build(),
       "holes.SET"},
  };
  for (const Case& c : cases) {
    // With 7-byte chunks no block arrives whole, so the walker has to carry its place in headers,
    // extension headers and data from one Feed() to the next.
    for (std::size_t chunk : {std::size_t{1} << 20, std::size_t{7}}) {
      const Walked walked = Walk(c.image, chunk);
      ASSERT_TRUE(walked.status.ok()) << c.what;
      EXPECT_EQ(walked.sparse, std::vector<std::string>{c.sparseName}) << c.what;
      ASSERT_EQ(Names(walked), std::vector<std::string>{"after.SET"}) << c.what;
      EXPECT_EQ(walked.members[0].data, testing::ToBytes("a")) << c.what;
    }
  }
  // Extension headers cut short are a damaged archive.
  const Bytes cut = TarBuilder(TarFormat::Gnu).AddGnuSparse("holes.SET", stored, 2).Build(false);
  // 512 bytes of header, 512 of the first extension header and 100 of the second. The name was
  // read before the cut, so the error carries it.
  const Walked walked = Walk(Bytes(cut.begin(), cut.begin() + 1024 + 100));
  ASSERT_FALSE(walked.status.ok());
  EXPECT_EQ(walked.status.problem().kind, ErrorKind::TruncatedArchive);
  EXPECT_EQ(walked.status.problem().member, "holes.SET");
}

// A GNU incremental dump's directory ('D') or a folder with an ACL record
// carries data; it is still a folder, not a file.
TEST(TarWalker, FolderEntriesWithDataAreSteppedOver) {
  // The dump's listing of names, zero bytes and all (a C string would stop at the first).
  const Bytes listing = testing::ToBytes(std::string("Ya.SET\0Nb.PAT\0\0", 15) + std::string(600, 'x'));
  ASSERT_EQ(listing.size(), 615u);
  TarBuilder tar(TarFormat::Gnu);
  tar.AddWithSizeField("dump/", "00000001147", listing, 'D');  // 615 bytes
  tar.AddWithSizeField("acl/", "00000000010", testing::ToBytes("8 bytes!"), '5');
  tar.Add("dump/a.SET", "a");
  const Walked walked = Walk(tar.Build());
  ASSERT_TRUE(walked.status.ok());
  EXPECT_EQ(Names(walked), std::vector<std::string>{"dump/a.SET"});
  EXPECT_EQ(walked.members[0].data, testing::ToBytes("a"));
}

// A long name the walk cannot keep whole (over 64 KiB), or pax records
// that do not parse, leave the member without a name: it is reported by
// its header's offset and stepped over, never taken under its header's own
// name, even one ending in '/'.
TEST(TarWalker, LongNameThatCannotBeReadWholeSkipsTheMember) {
  const std::string tooLong = "notes/" + std::string(70000, 'x') + ".txt";
  const auto gnuLongName = [](const std::string& name) {
    TarBuilder record;
    record.AddWithSizeField("././@LongLink", Octal(name.size() + 1), testing::ToBytes(name + '\0'), 'L');
    return record.Build(false);
  };
  struct Case {
    const char* what;
    Bytes records;
  };
  const std::vector<Case> cases = {
      {"GNU long name", gnuLongName(tooLong)},
      {"pax path", TarBuilder().AddPaxHeader({{"path", tooLong}}).Build(false)},
      {"pax record cut by the header's end",
       TarBuilder().AddWithSizeField("PaxHeaders/x", "00000000021", testing::ToBytes("99 path=evil.ppp\n"), 'x').Build(false)},
      {"pax path record after one whose length is no number",
       TarBuilder().AddWithSizeField("PaxHeaders/x", "00000000037", testing::ToBytes("14 path=a.ppp\n1x path=evil.ppp\n"), 'x').Build(false)},
  };
  for (const Case& c : cases) {
    for (const char* own : {"example/OTHER.SET", "example/"}) {
      TarBuilder tar;
      tar.AddRaw(c.records).Add(own, "other").Add("next.PAT", "2");
      const Walked walked = Walk(tar.Build());
      ASSERT_TRUE(walked.status.ok()) << c.what;
      EXPECT_EQ(Names(walked), std::vector<std::string>{"next.PAT"}) << c.what << " " << own;
      EXPECT_EQ(walked.unreadable, std::vector<std::uint64_t>{c.records.size()}) << c.what << " " << own;
      EXPECT_EQ(walked.members.at(0).data, testing::ToBytes("2")) << c.what;
    }
  }
  // A later whole name for the same member is its name.
  TarBuilder tar;
  tar.AddRaw(gnuLongName(tooLong)).AddPaxHeader({{"path", "whole.SET"}}).Add("own.SET", "s");
  EXPECT_EQ(Names(Walk(tar.Build())), std::vector<std::string>{"whole.SET"});
}

TEST(TarWalker, ChunkingDoesNotChangeWhatIsSeen) {
  TarBuilder tar(TarFormat::Gnu);
  // The first name has 154 characters and so needs a long-name record, and 700 and 513 bytes both
  // leave padding: small chunks cut through names, data and padding alike.
  tar.Add(std::string(150, 'n') + ".CNT", Bytes(700, 3)).AddDirectory("d/").Add("b.YAR", Bytes(513, 4));
  const Bytes image = tar.Build();
  const Walked whole = Walk(image);
  for (std::size_t chunk : {1u, 7u, 511u, 512u, 4096u}) {
    const Walked pieces = Walk(image, chunk);
    ASSERT_TRUE(pieces.status.ok());
    ASSERT_EQ(Names(pieces), Names(whole)) << chunk;
    for (std::size_t i = 0; i < whole.members.size(); ++i)
      EXPECT_EQ(pieces.members[i].data, whole.members[i].data) << chunk;
  }
}

// A link's target comes from a pax "linkpath" record, a GNU long-link
// record ('K') or the header's own link name field, in that order, and
// only for the link that follows them.
TEST(TarWalker, LinkTargetsComeFromLinkpathLongLinkOrTheField) {
  const std::string longTarget = std::string(150, 'k') + ".CNT";
  const auto longLink = [](const std::string& target) {
    TarBuilder record;
    record.AddWithSizeField("././@LongLink", Octal(target.size() + 1), testing::ToBytes(target + '\0'), 'K');
    return record.Build(false);
  };
  TarBuilder tar;
  tar.Add("a.CNT", "A")
      .AddLink("field", "a.CNT")
      .AddRaw(longLink(longTarget))
      .AddLink("long", "cut in the field")
      .AddPaxHeader({{"linkpath", "from/pax"}})
      .AddLink("pax", "not this", '2')
      .AddRaw(longLink(std::string(70000, 'x')))
      .AddLink("too long", "field")
      .AddLink("after", "a.CNT", '2')
      .Add("b.SET", "b");
  const Walked walked = Walk(tar.Build(), 100);
  ASSERT_TRUE(walked.status.ok());
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"a.CNT", "b.SET"}));
  ASSERT_EQ(walked.links.size(), 5u);
  const auto& [fieldName, field] = walked.links[0];
  EXPECT_EQ(fieldName, "field");
  EXPECT_EQ(field.kind, LinkKind::Hard);
  EXPECT_EQ(field.target, "a.CNT");
  EXPECT_EQ(walked.links[1].second.target, longTarget);
  EXPECT_EQ(walked.links[2].second.target, "from/pax");
  EXPECT_EQ(walked.links[2].second.kind, LinkKind::Symbolic);
  EXPECT_TRUE(walked.links[3].second.targetUnreadable);
  EXPECT_EQ(walked.links[3].second.target, "");
  EXPECT_EQ(walked.links[4].second.target, "a.CNT");
  EXPECT_FALSE(walked.links[4].second.targetUnreadable);
}

// A link whose own name cannot be read is a member without a name, as a
// file is; a pax header that names nothing and does not parse is reported
// at its own offset, and the next member keeps its header's name.
TEST(TarWalker, UnreadableLinkNamesAndMalformedPaxHeaders) {
  TarBuilder tar;
  tar.Add("a.bin", "A")
      .AddPaxHeader({{"path", std::string("l\0x", 3)}})
      .AddLink("own", "a.bin")
      .AddWithSizeField("PaxHeaders/b", "00000000005", testing::ToBytes("9 x=\n!"), 'x')
      .Add("b.SET", "b")
      .AddWithSizeField("PaxHeaders/c", "00000000017", testing::ToBytes("6 a=b\n99 path=c"), 'x')
      .Add("c.SET", "c");
  const Walked walked = Walk(tar.Build());
  ASSERT_TRUE(walked.status.ok());
  EXPECT_TRUE(walked.links.empty());
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"a.bin", "b.SET"}));
  // a.bin and the pax header take 1024 bytes each, the link 512: b's pax header is at 2560.
  EXPECT_EQ(walked.malformedPax, std::vector<std::uint64_t>{2560});
  // The link, and c.SET, whose path record the header's end cut.
  EXPECT_EQ(walked.unreadable, (std::vector<std::uint64_t>{2048, 5632}));
}

}  // namespace
}  // namespace changetocon
