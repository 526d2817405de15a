/*
 * Checks how the tar walker reads an archive: which members it reports, with what names, bytes and
 * header offsets, and which cut or malformed images it refuses. Archives are built in memory, and
 * Walk feeds them to a TarWalker in chunks, then calls Finish. A Recorder receives the walker's
 * callbacks and gathers the pieces of each member, so the tests compare whole members however the
 * input was split. ParseOctalField, which reads numeric header fields, is also tested on its own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Changetocon/pipeline/TarWalker.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

using testing::Bytes;
using testing::TarBuilder;
using testing::TarFormat;

// headerOffset is the position of the member's header within the archive, not of its data.
struct Seen {
  std::string name;
  Bytes data;
  std::uint64_t headerOffset = 0;
};

// MemberData appends to the last member begun, so the walker must call BeginMember before it;
// back() on an empty vector is undefined. Ends are only counted, to be compared with the number of
// members begun.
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
  std::vector<Seen> members;
  int ended = 0;
};

struct Walked {
  Status status;
  std::vector<Seen> members;
  int ended = 0;
};

// The chunk must not be 0, or the loop would never advance. The default of 1 MiB passes these
// small images in a single Feed. Feeding stops at the first failure, and Finish runs only if every
// Feed succeeded.
Walked Walk(const Bytes& image, std::size_t chunk = 1 << 20) {
  Recorder recorder;
  TarWalker walker(recorder);
  Walked out;
  for (std::size_t at = 0; at < image.size() && out.status.ok(); at += chunk)
    out.status = walker.Feed(ConstByteSpan(image).subspan(at, std::min(chunk, image.size() - at)));
  if (out.status.ok()) out.status = walker.Finish();
  // Copied after a failure too, so a test can still see the members reported before it.
  out.members = recorder.members;
  out.ended = recorder.ended;
  return out;
}

std::vector<std::string> Names(const Walked& walked) {
  std::vector<std::string> names;
  for (const auto& m : walked.members) names.push_back(m.name);
  return names;
}

// Worked value: 1750 octal is 512 + 448 + 40 = 1000. Twelve sevens are 36 one bits, whose low 32
// bits read as -1. 2 followed by ten zeros is 2 to the power 31, one past the largest positive
// value, so it becomes INT32_MIN.
TEST(ParseOctalField, SkipsSpacesAndZerosAnywhere) {
  struct Case {
    const char* field;  // 12 bytes
    std::int32_t value;
  };
  const Case cases[] = {
      {"00000001750 ", 1000},
      {"   1750\0\0\0\0\0", 1000},
      {"17 50\0\0\0\0\0\0\0", 1000},
      {"\0\0\0\0\0\0\0\0\0\0\0\0", 0},
      {"777777777777", -1},            // 36 bits wrap in 32-bit arithmetic
      {"17777777777\0", 0x7FFFFFFF},
      {"20000000000\0", INT32_MIN},   // over 31 bits: negative
      {"9\0\0\0\0\0\0\0\0\0\0\0", 9},  // a non-octal digit still counts as byte - '0'
  };
  for (const Case& c : cases) {
    Bytes field(12);
    // Copies a fixed 12 bytes because the fields hold NULs, where a string copy would stop early.
    std::memcpy(field.data(), c.field, 12);
    EXPECT_EQ(ParseOctalField(field), c.value) << c.field;
  }
}

TEST(TarWalker, ReadsEveryWritersNames) {
  const std::string longDir(90, 'd');
  // 90 + 12 = 102 characters, over the 100 bytes of a tar header's name field, so the name needs
  // the extension of each format. V7 has none and is left out.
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

TEST(TarWalker, PaxPathRecordNamesTheNextMemberOnly) {
  TarBuilder tar(TarFormat::Pax);
  tar.PaxAlways().Add("x/renamed.SET", "set");
  // The second member must show its own header name; a walker that kept the earlier path record
  // would report x/renamed.SET twice.
  tar.PaxAlways(false).Add("plain.PRM", "prm");
  const Walked walked = Walk(tar.Build());
  ASSERT_TRUE(walked.status.ok());
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"x/renamed.SET", "plain.PRM"}));
}

TEST(TarWalker, MetadataRecordsAreNeverMembers) {
  TarBuilder tar;
  // 200 letters and a NUL make 201 bytes, which is 311 in octal, the size field given below. The
  // link text must be consumed without becoming the name of a.CNT.
  const Bytes link = testing::ToBytes(std::string(200, 'k') + '\0');
  tar.AddWithSizeField("././@LongLink", "00000000311", link, 'K');   // long link target
  tar.AddWithSizeField("pax_global_header", "00000000023", testing::ToBytes("19 comment=global\n"), 'g');
  tar.Add("a.CNT", "row");
  const Walked walked = Walk(tar.Build());
  ASSERT_TRUE(walked.status.ok());
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"a.CNT"}));
}

TEST(TarWalker, ZeroSizeMembersAreSkippedAndTheWalkGoesOn) {
  TarBuilder tar;
  // Neither the directory nor the empty file may reach BeginMember or EndMember, hence two ends
  // for four entries.
  tar.Add("first.CNT", "1").AddDirectory("dir/").Add("empty.SET", Bytes{}).Add("last.PAT", "2");
  const Walked walked = Walk(tar.Build());
  ASSERT_TRUE(walked.status.ok());
  EXPECT_EQ(Names(walked), (std::vector<std::string>{"first.CNT", "last.PAT"}));
  EXPECT_EQ(walked.ended, 2);
}

TEST(TarWalker, EndsAtAZeroBlockOrAtTheEndOfTheData) {
  TarBuilder tar;
  tar.Add("a.CNT", "1");
  // The header and data placed after the closing zero blocks are well formed, so only stopping at
  // the zero block keeps after.SET out.
  const Bytes closed = testing::Concat({tar.Build(), testing::TarHeader("after.SET", 1), Bytes(512, 'x')});
  EXPECT_EQ(Names(Walk(closed)), (std::vector<std::string>{"a.CNT"}));
  EXPECT_TRUE(Walk(tar.Build(false)).status.ok());  // no closing blocks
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
    // For 513 bytes: (513 + 511) / 512 = 2 blocks, so the next header is at 512 + 1024 = 1536. For
    // 511 and 512 bytes it is at 1024.
    EXPECT_EQ(walked.members[1].headerOffset, 512 + (size + 511) / 512 * 512) << size;
  }
}

// 300 bytes end inside the first header; 512 + 999 end one byte before the data does. The 100 zero
// bytes are too few for a zero block, so they count as a cut header and not as the end.
TEST(TarWalker, RejectsHeadersAndMembersCutShortAndNegativeSizes) {
  TarBuilder good;
  good.Add("a.CNT", Bytes(1000, 1));
  const Bytes image = good.Build(false);
  struct Case {
    const char* what;
    Bytes image;
    ErrorKind kind;
  };
  TarBuilder negative;
  // 37777777777 octal is 32 one bits, which read as -1 in 32-bit arithmetic.
  negative.AddWithSizeField("neg.CNT", "37777777777", Bytes(10, 0));
  const Case cases[] = {
      {"header cut", Bytes(image.begin(), image.begin() + 300), ErrorKind::TruncatedArchive},
      {"data cut", Bytes(image.begin(), image.begin() + 512 + 999), ErrorKind::TruncatedArchive},
      {"header after a member cut", testing::Concat({image, Bytes(100, 0)}), ErrorKind::TruncatedArchive},
      {"negative size", negative.Build(), ErrorKind::NegativeMemberSize},
  };
  for (const Case& c : cases) {
    const Walked walked = Walk(c.image);
    ASSERT_FALSE(walked.status.ok()) << c.what;
    EXPECT_EQ(walked.status.problem().kind, c.kind) << c.what;
  }
}

TEST(TarWalker, ChunkingDoesNotChangeWhatIsSeen) {
  TarBuilder tar(TarFormat::Gnu);
  // The 154-character name needs a GNU long name record, so that record is split across chunks as
  // well. Chunks of 1 and 7 bytes cut through headers, data and padding.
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

}  // namespace
}  // namespace changetocon
