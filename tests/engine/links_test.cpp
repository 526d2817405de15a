// Link entries of the archive, as GNU tar writes them when two archived
// files share an inode: a hard link has its target's contents in every
// command (convert, list, unpack), inflated whole or streamed; a symbolic
// link is listed and skipped, never created. And pax headers that do not
// parse, or name a member with a zero byte.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/read/LinkTargets.h"
#include "Changetocon/write/OutputWriter.h"
#include "tests/support/FileTree.h"
#include "tests/support/FolderAbilities.h"
#include "tests/support/FolderFeaturesFor.h"
#include "tests/support/GccRestrictBug.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TarBuilder;
using testing::TarFormat;
using testing::TempDir;
using testing::ToBytes;

constexpr std::uint64_t kStreamed = 0;  // a whole-inflate limit that streams every package

// The example package's members in its archive order, taken out of it.
std::vector<testing::Member> ExampleMembers() {
  TempDir dir;
  testing::WriteFile(dir / "example.001", testing::ReadFile(fs::path(CHANGETOCON_EXAMPLES_DIR) / "example.001"));
  EXPECT_TRUE(UnpackPackage(dir / "example.001", std::nullopt).ok());
  std::vector<testing::Member> members;
  for (const char* name : {"example/EXAMPLE.CNT", "example/EXAMPLE.YAR", "example/EXAMPLE.PRM", "example/EXAMPLE.CTL",
                           "example/EXAMPLE.PAT", "example/EXAMPLE.SET", "example/EXAMPLE.ppp", "KNIT_DUMU_PARA.p",
                           "KNIT_SPEED_PARA.p", "example/README.txt"})
    members.push_back({name, testing::ReadFile(dir / name)});
  return members;
}

// The example with its row table first stored as "first.bin" and then
// either stored again under its own name or written as a hard link to
// "first.bin", as tar writes a file it met under another name before.
Bytes ExampleWithRowTable(TarFormat format, bool asHardLink) {
  const std::vector<testing::Member> members = ExampleMembers();
  TarBuilder tar(format);
  if (format == TarFormat::Pax) tar.PaxAlways();
  tar.Add("first.bin", members[0].data);
  if (asHardLink) {
    tar.AddLink(members[0].name, "first.bin");
  } else {
    tar.Add(members[0].name, members[0].data);
  }
  for (std::size_t i = 1; i < members.size(); ++i) tar.Add(members[i].name, members[i].data);
  return testing::Gzip(tar.Build());
}

struct Outcome {
  ResultCode code = ResultCode::Success;
  std::map<std::string, std::string> files;  // what the command left in its folder, but the package
  std::vector<std::pair<WarningKind, std::string>> warnings;
  ConversionCounters counters;
};

enum class Command { Convert, Unpack };

Outcome RunCommand(Command command, const Bytes& package, const EngineOptions& options = {}) {
  TempDir dir;
  fs::create_directory(dir / "in");
  testing::WriteFile(dir / "in" / "knit.001", package);
  const fs::path out = dir / "out";
  fs::create_directory(out);
  const Report report = command == Command::Convert ? ConvertPackage(dir / "in" / "knit.001", out, {}, options)
                                                    : UnpackPackage(dir / "in" / "knit.001", out, options);
  Outcome outcome{.code = report.code, .files = testing::FileTree(out)};
  outcome.files.erase("KnitCA1.tar");  // the image, which says nothing of the members
  for (const Warning& warning : report.warnings) outcome.warnings.emplace_back(warning.kind, warning.member);
  if (!report.packages.empty()) outcome.counters = report.packages.front().counters;
  EXPECT_FALSE(fs::exists(dir / "in" / "first.bin")) << "written outside the output folder";
  return outcome;
}

// What unpacking into buffers gives, in the shape of RunCommand's outcome.
Outcome UnpackIntoBuffers(const Bytes& package) {
  const Report report = UnpackPackageToBuffers(PackageInMemory{.bytes = package, .name = "knit.001"});
  Outcome outcome{.code = report.code};
  for (const OutputBuffer& buffer : report.buffers) {
    if (buffer.name == "KnitCA1.tar") continue;
    outcome.files[buffer.name] = std::string(buffer.bytes.begin(), buffer.bytes.end());
    GCC12_BOGUS_RESTRICT_BEGIN
    for (std::size_t slash = buffer.name.find('/'); slash != std::string::npos; slash = buffer.name.find('/', slash + 1)) {
      outcome.files[buffer.name.substr(0, slash)] = "/";
    }
    GCC12_BOGUS_RESTRICT_END
  }
  for (const Warning& warning : report.warnings) outcome.warnings.emplace_back(warning.kind, warning.member);
  return outcome;
}

bool SameCounters(const ConversionCounters& a, const ConversionCounters& b) {
  return a.rows == b.rows && a.yarnRows == b.yarnRows && a.parameterRecords == b.parameterRecords &&
         a.controlRecords == b.controlRecords && a.dstProduced == b.dstProduced;
}

// Fault: a row table archived as a hard link to an earlier unknown member
// was dropped: no ".con" nor ".dst", and the .YAR, .PRM and .CTL after it
// said to come before the row table.
TEST(HardLinks, RowTableLinkedToAnEarlierUnknownMemberConvertsAsIfStoredThere) {
  for (const TarFormat format : {TarFormat::Gnu, TarFormat::Pax, TarFormat::Ustar}) {
    for (const std::uint64_t wholeInflateLimit : {kDefaultWholeInflateLimit, kStreamed}) {
      SCOPED_TRACE(std::string(wholeInflateLimit == kStreamed ? "streamed" : "inflated whole") + ", format " +
                   std::to_string(static_cast<int>(format)));
      const EngineOptions options{.wholeInflateLimit = wholeInflateLimit};
      const Outcome linked = RunCommand(Command::Convert, ExampleWithRowTable(format, true), options);
      const Outcome stored = RunCommand(Command::Convert, ExampleWithRowTable(format, false), options);
      ASSERT_EQ(linked.code, ResultCode::Success);
      ASSERT_TRUE(stored.files.contains("knit.con") && stored.files.contains("knit.dst"));
      EXPECT_EQ(linked.files, stored.files);
      EXPECT_EQ(linked.warnings, stored.warnings);
      EXPECT_TRUE(linked.warnings.empty());
      EXPECT_TRUE(SameCounters(linked.counters, stored.counters));
    }
  }
}

TEST(HardLinks, ListNamesTheLinkAndItsTargetAndCountsItsRows) {
  const Bytes linkedPackage = ExampleWithRowTable(TarFormat::Gnu, true);
  TempDir dir;
  testing::WriteFile(dir / "linked.001", linkedPackage);
  testing::WriteFile(dir / "stored.001", ExampleWithRowTable(TarFormat::Gnu, false));
  const Report linked = ListPackage(dir / "linked.001");
  const Report stored = ListPackage(dir / "stored.001");
  ASSERT_TRUE(linked.ok());
  EXPECT_TRUE(linked.warnings.empty());
  const MemberListing& link = linked.packages.at(0).members.at(1);
  EXPECT_EQ(link.name, "example/EXAMPLE.CNT");
  EXPECT_EQ(link.link, LinkKind::Hard);
  EXPECT_EQ(link.linkTarget, "first.bin");
  EXPECT_FALSE(link.linkUnresolved);
  EXPECT_EQ(link.outputExtension, ".con");
  EXPECT_EQ(link.size, 1664u);  // its target's
  EXPECT_EQ(linked.packages.at(0).members.at(0).link, LinkKind::None);
  // A listing streams the package: the rows came from reading first.bin again.
  EXPECT_GT(linked.packages.at(0).counters.rows, 0u);
  EXPECT_TRUE(SameCounters(linked.packages.at(0).counters, stored.packages.at(0).counters));
}

TEST(HardLinks, UnpackWritesTheTargetsBytesUnderTheLinksName) {
  for (const std::uint64_t wholeInflateLimit : {kDefaultWholeInflateLimit, kStreamed}) {
    const EngineOptions options{.wholeInflateLimit = wholeInflateLimit};
    const Outcome linked = RunCommand(Command::Unpack, ExampleWithRowTable(TarFormat::Gnu, true), options);
    const Outcome stored = RunCommand(Command::Unpack, ExampleWithRowTable(TarFormat::Gnu, false), options);
    ASSERT_EQ(linked.code, ResultCode::Success);
    EXPECT_EQ(linked.files, stored.files);
    EXPECT_EQ(linked.files.at("example/EXAMPLE.CNT").size(), 1664u);
    EXPECT_TRUE(linked.warnings.empty());
  }
}

// How a hard link resolves: the contents its target's name had at that
// point of the archive, through links, in whatever form the target's name
// was written. Seen through unpack, which writes every member; convert and
// list warn of the same links.
TEST(HardLinks, TargetIsTheContentsTheNameHadAtThatPoint) {
  const std::string longTarget = "d/" + std::string(140, 't') + ".bin";
  using Warnings = std::vector<std::pair<WarningKind, std::string>>;
  struct Case {
    const char* what;
    TarBuilder tar;
    std::map<std::string, std::string> files;
    Warnings warnings;
  };
  const std::vector<Case> cases = {
      {"a link to a link", TarBuilder().Add("a.bin", "A").AddLink("b.bin", "a.bin").AddLink("c.bin", "b.bin"),
       {{"a.bin", "A"}, {"b.bin", "A"}, {"c.bin", "A"}}, {}},
      {"a link to itself after the file", TarBuilder().Add("x.bin", "X").AddLink("x.bin", "x.bin"), {{"x.bin", "X"}}, {}},
      {"a link to itself alone", TarBuilder().AddLink("x.bin", "x.bin").Add("n.bin", "N"), {{"n.bin", "N"}},
       {{WarningKind::LinkTargetMissing, "x.bin"}}},
      {"a link to a later member", TarBuilder().AddLink("l.bin", "later.bin").Add("later.bin", "L"), {{"later.bin", "L"}},
       {{WarningKind::LinkTargetMissing, "l.bin"}}},
      {"a target replaced after the link", TarBuilder().Add("a.bin", "one").AddLink("l.bin", "a.bin").Add("a.bin", "two"),
       {{"a.bin", "two"}, {"l.bin", "one"}}, {{WarningKind::MemberReplaced, "a.bin"}}},
      {"a target replaced before the link", TarBuilder().Add("a.bin", "one").Add("a.bin", "two").AddLink("l.bin", "a.bin"),
       {{"a.bin", "two"}, {"l.bin", "two"}}, {{WarningKind::MemberReplaced, "a.bin"}}},
      {"a long target in a GNU long-link record",
       TarBuilder(TarFormat::Gnu).Add(longTarget, "T").AddLink("l.bin", longTarget),
       {{"d", "/"}, {longTarget, "T"}, {"l.bin", "T"}}, {}},
      {"a long target in a pax linkpath record",
       TarBuilder(TarFormat::Pax).Add(longTarget, "T").AddLink("l.bin", longTarget),
       {{"d", "/"}, {longTarget, "T"}, {"l.bin", "T"}}, {}},
      {"a pax hard link carrying data", TarBuilder(TarFormat::Pax).PaxAlways().Add("a.bin", "A")
                                            .AddLink("l.bin", "a.bin", '1', ToBytes("stored data")).Add("n.bin", "N"),
       {{"a.bin", "A"}, {"l.bin", "A"}, {"n.bin", "N"}}, {}},
      {"a size field on a link without data",
       TarBuilder(TarFormat::Gnu).Add("a.bin", "A").AddLink("l.bin", "a.bin", '1', {}, 700).Add("n.bin", "N"),
       {{"a.bin", "A"}, {"l.bin", "A"}, {"n.bin", "N"}}, {}},
      {"a target written with ./", TarBuilder().Add("./a.bin", "A").AddLink("l.bin", "a.bin"),
       {{"a.bin", "A"}, {"l.bin", "A"}}, {}},
      {"a link to a folder", TarBuilder().AddDirectory("d/").AddLink("l.bin", "d/").AddLink("m.bin", "d"), {},
       {{WarningKind::LinkTargetMissing, "l.bin"}, {WarningKind::LinkTargetMissing, "m.bin"}}},
      {"a link to a symbolic link", TarBuilder().Add("a.bin", "A").AddLink("s.bin", "a.bin", '2').AddLink("l.bin", "s.bin"),
       {{"a.bin", "A"}}, {{WarningKind::SymbolicLinkSkipped, "s.bin"}, {WarningKind::LinkTargetMissing, "l.bin"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes package = testing::Gzip(c.tar.Build());
    const Outcome unpacked = RunCommand(Command::Unpack, package);
    ASSERT_EQ(unpacked.code, ResultCode::Success);
    EXPECT_EQ(unpacked.files, c.files);
    EXPECT_EQ(unpacked.warnings, c.warnings);
    // Unpacking into buffers takes links as unpacking into a folder does.
    const Outcome buffers = UnpackIntoBuffers(package);
    EXPECT_EQ(buffers.code, ResultCode::Success);
    EXPECT_EQ(buffers.files, c.files);
    EXPECT_EQ(buffers.warnings, c.warnings);
    // Convert warns of the links that resolve to nothing, and of nothing
    // that only unpack does (replacing, skipping a symbolic link to no kind).
    Warnings missing;
    for (const auto& warning : c.warnings)
      if (warning.first == WarningKind::LinkTargetMissing) missing.push_back(warning);
    for (const std::uint64_t wholeInflateLimit : {kDefaultWholeInflateLimit, kStreamed}) {
      const Outcome converted = RunCommand(Command::Convert, package, {.wholeInflateLimit = wholeInflateLimit});
      EXPECT_EQ(converted.code, ResultCode::Success);
      EXPECT_EQ(converted.warnings, missing);
    }
  }
}

// A link is only ever a copy of bytes this unpack wrote itself: one whose
// target was not written (outside the folder, a name refused) is not
// written either, and one whose own name would leave the folder is not.
TEST(HardLinks, UnpackNeverLinksToWhatItDidNotWrite) {
  using Warnings = std::vector<std::pair<WarningKind, std::string>>;
  struct Case {
    const char* what;
    TarBuilder tar;
    Warnings warnings;
  };
  const std::vector<Case> cases = {
      {"a target outside", TarBuilder().Add("../x.bin", "X").AddLink("l.bin", "../x.bin"),
       {{WarningKind::UnsafeMemberName, "../x.bin"}, {WarningKind::LinkTargetNotWritten, "l.bin"}}},
      {"a target no volume takes", TarBuilder().Add("a:b.bin", "X").AddLink("l.bin", "a:b.bin"),
       {{WarningKind::MemberNameRefused, "a:b.bin"}, {WarningKind::LinkTargetNotWritten, "l.bin"}}},
      {"a link through a link to such a target",
       TarBuilder().Add("../x.bin", "X").AddLink("l.bin", "../x.bin").AddLink("m.bin", "l.bin"),
       {{WarningKind::UnsafeMemberName, "../x.bin"}, {WarningKind::LinkTargetNotWritten, "l.bin"},
        {WarningKind::LinkTargetNotWritten, "m.bin"}}},
      {"a sparse target", TarBuilder().AddGnuSparse("s.bin", ToBytes("S"), 0).AddLink("l.bin", "s.bin"),
       {{WarningKind::SparseMemberSkipped, "s.bin"}, {WarningKind::LinkTargetNotWritten, "l.bin"}}},
      {"a link named outside", TarBuilder().Add("a.bin", "A").AddLink("../l.bin", "a.bin"),
       {{WarningKind::UnsafeMemberName, "../l.bin"}}},
      {"an absolute symbolic link", TarBuilder().AddLink("s.bin", "/etc/passwd", '2'),
       {{WarningKind::SymbolicLinkSkipped, "s.bin"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir / "out");
    testing::WriteFile(dir / "knit.001", testing::Gzip(c.tar.Build()));
    const Report report = UnpackPackage(dir / "knit.001", dir / "out");
    ASSERT_TRUE(report.ok());
    Warnings warnings;
    for (const Warning& warning : report.warnings) warnings.emplace_back(warning.kind, warning.member);
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(UnpackIntoBuffers(testing::Gzip(c.tar.Build())).warnings, c.warnings);
    std::map<std::string, std::string> tree = testing::FileTree(dir.path());
    tree.erase("knit.001");
    tree.erase("out/KnitCA1.tar");
    const std::map<std::string, std::string> onlyWhatItWrote =
        c.what == std::string("a link named outside") ? std::map<std::string, std::string>{{"out", "/"}, {"out/a.bin", "A"}}
                                                      : std::map<std::string, std::string>{{"out", "/"}};
    EXPECT_EQ(tree, onlyWhatItWrote);
  }
}

TEST(SymbolicLinks, ListedAndSkippedWithTheirTargetsNeverCreated) {
  TarBuilder tar(TarFormat::Gnu);
  tar.Add("a.CNT", Bytes(256, 0)).AddLink("s.PAT", "a.CNT", '2').AddLink("notes", std::string(150, 'n'), '2');
  const Bytes package = testing::Gzip(tar.Build());
  TempDir dir;
  testing::WriteFile(dir / "knit.001", package);
  const Report listed = ListPackage(dir / "knit.001");
  ASSERT_TRUE(listed.ok());
  const std::vector<MemberListing>& members = listed.packages.at(0).members;
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[1].link, LinkKind::Symbolic);
  EXPECT_EQ(members[1].linkTarget, "a.CNT");
  EXPECT_EQ(members[2].linkTarget, std::string(150, 'n'));
  // Convert says so of the one named as a member it takes.
  ASSERT_EQ(listed.warnings.size(), 1u);
  EXPECT_EQ(listed.warnings[0].kind, WarningKind::SymbolicLinkSkipped);
  EXPECT_EQ(listed.warnings[0].member, "s.PAT");
  EXPECT_EQ(listed.warnings[0].other, "a.CNT");
  const Outcome converted = RunCommand(Command::Convert, package);
  EXPECT_FALSE(converted.files.contains("knit.dat"));
  const Outcome unpacked = RunCommand(Command::Unpack, package);
  EXPECT_EQ(unpacked.files, (std::map<std::string, std::string>{{"a.CNT", std::string(256, '\0')}}));
  EXPECT_EQ(unpacked.warnings, (std::vector<std::pair<WarningKind, std::string>>{
                                   {WarningKind::SymbolicLinkSkipped, "s.PAT"}, {WarningKind::SymbolicLinkSkipped, "notes"}}));
}

// Copying targets counts against the image limit: many links to a
// member of a package unpacked where the volume has no hard links cannot
// make it cost more than a package of the limit's size. Where it has hard
// links, the links cost no bytes at all.
TEST(HardLinks, ReadingTargetsAgainStaysWithinTheImageLimit) {
  TarBuilder tar;
  tar.Add("big.bin", Bytes(20000, 7));
  GCC12_BOGUS_RESTRICT_BEGIN
  for (int i = 0; i < 40; ++i) tar.AddLink("l" + std::to_string(i) + ".bin", "big.bin");
  GCC12_BOGUS_RESTRICT_END
  const Bytes image = tar.Build();
  EngineOptions options{.imageLimit = image.size() * 10};
  {
    const testing::FolderFeaturesFor noHardLinks(FolderFeatures{.hardLinks = false});
    TempDir dir;
    testing::WriteFile(dir / "knit.001", testing::Gzip(image));
    const Report report = UnpackPackage(dir / "knit.001", std::nullopt, options);
    EXPECT_EQ(report.code, ResultCode::Failed);
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.errors[0].kind, ErrorKind::LinkTargetsTooLarge);
    EXPECT_EQ(report.errors[0].limit, options.imageLimit);
    EXPECT_EQ(report.errors[0].member.substr(0, 1), "l");
    EXPECT_EQ(report.errors[0].file, (dir / "knit.001").string());
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"knit.001"});
  }
  TempDir probe;
  if (!testing::CannotMakeHardLinks(probe.path())) {
    EXPECT_EQ(RunCommand(Command::Unpack, testing::Gzip(image), options).code, ResultCode::Success);
  }
  options.imageLimit = image.size() * 50;
  const testing::FolderFeaturesFor noHardLinks(FolderFeatures{.hardLinks = false});
  EXPECT_EQ(RunCommand(Command::Unpack, testing::Gzip(image), options).code, ResultCode::Success);
}

// How many names a file has: Windows' C library counts one for every file.
#ifdef _WIN32
#define EXPECT_NAMES(path, count) (void)0
#else
#define EXPECT_NAMES(path, count) EXPECT_EQ(fs::hard_link_count(path), static_cast<std::uintmax_t>(count)) << (path)
#endif

// Unpack writes a hard link as a second name of its target's file where
// the volume takes hard links: one file, as the archived files were.
// Where it takes none (a FAT stick), a copy: the same bytes in a file of
// its own. Through folders, through a link to a link, and a link whose
// target's name was given other contents after it.
TEST(HardLinks, UnpackLinksWhereTheVolumeTakesHardLinksAndCopiesElsewhere) {
  TempDir probe;
  const bool volumeLinks = !testing::CannotMakeHardLinks(probe.path());
  const Bytes package = testing::Gzip(TarBuilder()
                                          .Add("d/a.bin", "A")
                                          .AddLink("e/l.bin", "d/a.bin")
                                          .AddLink("m.bin", "e/l.bin")
                                          .Add("b.bin", "one")
                                          .AddLink("k.bin", "b.bin")
                                          .Add("b.bin", "two")
                                          .Build());
  const std::map<std::string, std::string> expected = {
      {"d", "/"}, {"d/a.bin", "A"}, {"e", "/"}, {"e/l.bin", "A"}, {"m.bin", "A"}, {"b.bin", "two"}, {"k.bin", "one"}};
  for (const bool fatStick : {false, true}) {
    if (!fatStick && !volumeLinks) continue;
    SCOPED_TRACE(fatStick ? "a FAT stick" : "a volume with hard links");
    std::optional<testing::FolderFeaturesFor> features;
    if (fatStick) features.emplace(testing::kFatStick);
    TempDir dir;
    testing::WriteFile(dir / "knit.001", package);
    fs::create_directory(dir / "out");
    const Report report = UnpackPackage(dir / "knit.001", dir / "out");
    ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors[0].file + ": " + report.errors[0].osReason);
    std::map<std::string, std::string> tree = testing::FileTree(dir / "out");
    tree.erase("KnitCA1.tar");
    EXPECT_EQ(tree, expected);
    const fs::path out = dir / "out";
    EXPECT_EQ(fs::equivalent(out / "d/a.bin", out / "e/l.bin"), !fatStick);
    EXPECT_EQ(fs::equivalent(out / "d/a.bin", out / "m.bin"), !fatStick);
    EXPECT_NAMES(out / "d/a.bin", fatStick ? 1 : 3);
    EXPECT_NAMES(out / "k.bin", 1);  // b.bin has other contents now
    EXPECT_FALSE(fs::equivalent(out / "b.bin", out / "k.bin"));
    EXPECT_NAMES(out / "KnitCA1.tar", 1);
    EXPECT_EQ(testing::NamesIn(out), (std::vector<std::string>{"KnitCA1.tar", "b.bin", "d", "e", "k.bin", "m.bin"}))
        << "a run's file left";
  }
}

// Two names of one file staged at one name of the folder: a rename onto
// another name of the same file does nothing, which left the second
// temporary behind. Replacing an earlier unpack's files, or none, and with
// or without swaps.
TEST(HardLinks, LinkNamedAsAnEarlierNameOfItsOwnFileLeavesNoTemporary) {
  TempDir probe;
  if (auto why = testing::CannotMakeHardLinks(probe.path())) GTEST_SKIP() << *why;
  struct Case {
    const char* what;
    TarBuilder tar;
    std::map<std::string, std::string> files;
    std::uintmax_t links;  // of a.bin
  };
  const std::vector<Case> cases = {
      {"a link archived twice", TarBuilder().Add("a.bin", "A").AddLink("l.bin", "a.bin").AddLink("l.bin", "a.bin"),
       {{"a.bin", "A"}, {"l.bin", "A"}}, 2},
      {"a name linked back to its own file", TarBuilder().Add("a.bin", "A").AddLink("l.bin", "a.bin").AddLink("a.bin", "l.bin"),
       {{"a.bin", "A"}, {"l.bin", "A"}}, 2},
  };
  for (const Case& c : cases) {
    for (const bool earlier : {false, true}) {
      for (const bool swaps : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + (earlier ? ", over earlier files" : "") + (swaps ? "" : ", no swaps"));
        const testing::FolderFeaturesFor features(FolderFeatures{.exchange = swaps});
        TempDir dir;
        testing::WriteFile(dir / "knit.001", testing::Gzip(c.tar.Build()));
        fs::create_directory(dir / "out");
        if (earlier) {
          testing::WriteFile(dir / "out" / "a.bin", ToBytes("old a"));
          testing::WriteFile(dir / "out" / "l.bin", ToBytes("old l"));
        }
        const Report report = UnpackPackage(dir / "knit.001", dir / "out");
        ASSERT_TRUE(report.ok());
        std::map<std::string, std::string> tree = testing::FileTree(dir / "out");
        tree.erase("KnitCA1.tar");
        EXPECT_EQ(tree, c.files);
        EXPECT_NAMES(dir / "out" / "a.bin", c.links);
      }
    }
  }
}

// A set that fails after its links are placed (a folder appeared where a
// later output goes) is taken back whole: each name has its own earlier
// file again, none is left a second name of the new file, and nothing of
// the run stays. With every call, without swaps, and as a FAT stick answers.
TEST(HardLinks, FailedUnpackGivesEachLinkedNameItsEarlierFileBack) {
  const struct {
    const char* volume;
    FolderFeatures features;
  } volumes[] = {{"every call", {}}, {"no swaps", {.exchange = false}}, {"a FAT stick", testing::kFatStick}};
  for (const auto& volume : volumes) {
    SCOPED_TRACE(volume.volume);
    const testing::FolderFeaturesFor features(volume.features);
    TempDir dir;
    testing::WriteFile(dir / "knit.001",
                       testing::Gzip(TarBuilder().Add("a.bin", "A").AddLink("l.bin", "a.bin").Add("z.bin", "Z").Build()));
    const std::map<std::string, std::string> earlier = {{"a.bin", "old a"}, {"l.bin", "old l"}, {"z.bin", "old z"}};
    fs::create_directory(dir / "out");
    for (const auto& [name, text] : earlier) testing::WriteFile(dir / "out" / name, ToBytes(text));
    int placed = 0;
    SetCommitStepHookForTesting([&](std::string_view step) {
      if (step == "placed" && ++placed == 2) {
        fs::remove(dir / "out" / "z.bin");
        fs::create_directories(dir / "out" / "z.bin" / "inside");
      }
    });
    const Report report = UnpackPackage(dir / "knit.001", dir / "out");
    SetCommitStepHookForTesting(nullptr);
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.errors.at(0).osError, EISDIR);
    std::map<std::string, std::string> tree = testing::FileTree(dir / "out");
    EXPECT_EQ(tree, (std::map<std::string, std::string>{
                        {"a.bin", "old a"}, {"l.bin", "old l"}, {"z.bin", "/"}, {"z.bin/inside", "/"}}));
    EXPECT_FALSE(fs::equivalent(dir / "out" / "a.bin", dir / "out" / "l.bin"));
  }
}

// Unpacking again replaces the earlier unpack's files, linked or not, with
// one new file under both names: the old files go, and the file takes the
// permissions of the file its target's name replaced (one file has one
// mode: the link's own replaced file cannot give it another).
TEST(HardLinks, UnpackAgainReplacesTheEarlierFilesWithOneNewFile) {
  TempDir dir;
  if (auto why = testing::CannotMakeHardLinks(dir.path())) GTEST_SKIP() << *why;
  testing::WriteFile(dir / "knit.001", testing::Gzip(TarBuilder().Add("a.bin", "new").AddLink("l.bin", "a.bin").Build()));
  fs::create_directory(dir / "out");
  const fs::path a = dir / "out" / "a.bin", l = dir / "out" / "l.bin";
  // First over two files of their own, then over the first unpack's linked pair.
  testing::WriteFile(a, ToBytes("old a"));
  testing::WriteFile(l, ToBytes("old l"));
#ifndef _WIN32
  const bool modes = !testing::CannotKeepModes(dir.path());
  fs::permissions(a, fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(l, fs::perms::owner_all | fs::perms::group_read);
#endif
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "over files of their own" : "over the first unpack's");
    ASSERT_TRUE(UnpackPackage(dir / "knit.001", dir / "out").ok());
    EXPECT_EQ(testing::ReadFile(a), ToBytes("new"));
    EXPECT_TRUE(fs::equivalent(a, l));
    EXPECT_NAMES(a, 2);
#ifndef _WIN32
    if (modes) {
      EXPECT_EQ(fs::status(l).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
#endif
    EXPECT_EQ(testing::NamesIn(dir / "out"), (std::vector<std::string>{"KnitCA1.tar", "a.bin", "l.bin"}));
  }
}

// A package that cannot be read a second time (a pipe) fails where a link
// needs its target again, and says why.
TEST(HardLinks, TargetOfAPackageThatCannotBeReadAgainFails) {
  class OnceSource final : public ByteSource {
   public:
    explicit OnceSource(ConstByteSpan bytes) : inner_(bytes) {}
    Status Read(ByteSpan buffer, std::size_t& got) override { return inner_.Read(buffer, got); }
    const std::string& label() const override { return inner_.label(); }
    std::optional<std::uint64_t> SizeHint() const override { return std::nullopt; }
    Status Rewind() override { return inner_.Rewind(); }

   private:
    MemorySource inner_;
  };
  const Bytes package = testing::Gzip(TarBuilder().Add("a.bin", "A").Build());
  OnceSource once(package);
  std::string got;
  const Status status = ReadImageRange(once, kDefaultImageLimit, 512, 1, [&](ConstByteSpan bytes) {
    got.append(bytes.begin(), bytes.end());
    return Status::Ok();
  });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.problem().kind, ErrorKind::ReadFailed);
  MemorySource again(package);
  ASSERT_TRUE(ReadImageRange(again, kDefaultImageLimit, 512, 1, [&](ConstByteSpan bytes) {
                got.append(bytes.begin(), bytes.end());
                return Status::Ok();
              }).ok());
  EXPECT_EQ(got, "A");
}

// The second reader is of the same file: not one put at its path since
// the package was opened, nor a pipe, whose bytes are gone.
TEST(HardLinks, PackageIsReadAgainOnlyWhenItIsStillTheSameFile) {
  TempDir dir;
  testing::WriteFile(dir / "knit.001", ToBytes("first"));
  const FileSource source(dir / "knit.001");
  ASSERT_TRUE(source.is_open());
  const std::unique_ptr<ByteSource> again = source.Reopen();
  ASSERT_NE(again, nullptr);
  Bytes read(16);
  std::size_t got = 0;
  ASSERT_TRUE(again->Read(read, got).ok());
  EXPECT_EQ(Bytes(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(got)), ToBytes("first"));
#ifndef _WIN32
  // Windows keeps a package that is open from being replaced at all.
  testing::WriteFile(dir / "other.001", ToBytes("other"));
  fs::rename(dir / "other.001", dir / "knit.001");
  EXPECT_EQ(source.Reopen(), nullptr);
  // FAT and exFAT keep no named pipes: the rest holds there all the same.
  if (::mkfifo((dir / "pipe").c_str(), 0600) != 0) GTEST_SKIP() << "no named pipe here: " << std::strerror(errno);
  const int writer = ::open((dir / "pipe").c_str(), O_RDWR | O_NONBLOCK);  // so that opening to read does not block
  ASSERT_GE(writer, 0);
  const FileSource pipe(dir / "pipe");
  EXPECT_TRUE(pipe.is_open());
  EXPECT_EQ(pipe.Reopen(), nullptr);
  ::close(writer);
#endif
}

#ifndef _WIN32
// A package from a pipe cannot be read again: its image is kept as it
// streams by, and a link takes its target's bytes from there.
TEST(HardLinks, PackageFromAPipeStillGivesLinksTheirTargetsBytes) {
  TarBuilder tar;
  tar.Add("first.bin", Bytes(300, 5)).AddLink("a.CNT", "first.bin");
  const Bytes package = testing::Gzip(tar.Build());
  for (const Command command : {Command::Convert, Command::Unpack}) {
    TempDir dir;
    if (::mkfifo((dir / "pipe").c_str(), 0600) != 0) GTEST_SKIP() << "no named pipe here: " << std::strerror(errno);
    std::thread writer([&] {
      const int fd = ::open((dir / "pipe").c_str(), O_WRONLY);
      if (fd < 0) return;
      EXPECT_EQ(::write(fd, package.data(), package.size()), static_cast<ssize_t>(package.size()));
      ::close(fd);
    });
    fs::create_directory(dir / "out");
    const Report report = command == Command::Convert ? ConvertPackage(dir / "pipe", dir / "out")
                                                      : UnpackPackage(dir / "pipe", dir / "out");
    writer.join();
    ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors[0].osReason);
    if (command == Command::Unpack) {
      EXPECT_EQ(testing::ReadFile(dir / "out" / "a.CNT"), Bytes(300, 5));
    } else {
      EXPECT_TRUE(fs::exists(dir / "out" / "pipe.con"));
    }
  }
}
#endif

// Fault: a pax header of bytes that are no records made the member after
// it "a long name that cannot be read whole", skipped by every command,
// though it held no name; tar and bsdtar both take the member by its own.
TEST(PaxHeaders, DamagedHeaderHoldingNoNameIsIgnoredAndTheMemberKeepsItsOwn) {
  Bytes junk(300);
  std::uint32_t state = 7;
  for (std::uint8_t& byte : junk) byte = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
  junk[0] = 'Z';  // no length
  TarBuilder damaged;
  damaged.AddWithSizeField("PaxHeaders/s.PAT", "00000000454", junk, 'x').Add("s.PAT", "abc").Add("knit.SET", "s");
  TarBuilder plain;
  plain.Add("s.PAT", "abc").Add("knit.SET", "s");
  const Bytes package = testing::Gzip(damaged.Build());
  TempDir dir;
  testing::WriteFile(dir / "knit.001", package);
  const Report listed = ListPackage(dir / "knit.001");
  ASSERT_EQ(listed.packages.at(0).members.size(), 2u);
  EXPECT_EQ(listed.packages.at(0).members[0].name, "s.PAT");
  EXPECT_EQ(listed.packages.at(0).members[0].headerOffset, 1024u);
  ASSERT_FALSE(listed.warnings.empty());
  EXPECT_EQ(listed.warnings[0].kind, WarningKind::MalformedPaxHeader);
  EXPECT_EQ(listed.warnings[0].offset, 0u);
  const Outcome unpacked = RunCommand(Command::Unpack, package);
  EXPECT_EQ(unpacked.files, (std::map<std::string, std::string>{{"s.PAT", "abc"}, {"knit.SET", "s"}}));
  EXPECT_EQ(unpacked.warnings, (std::vector<std::pair<WarningKind, std::string>>{{WarningKind::MalformedPaxHeader, ""}}));
  // Convert takes s.PAT as it takes it stored plainly (here too short for a pattern).
  const Outcome converted = RunCommand(Command::Convert, package);
  const Outcome reference = RunCommand(Command::Convert, testing::Gzip(plain.Build()));
  EXPECT_EQ(converted.code, reference.code);
  EXPECT_EQ(converted.files, reference.files);
}

// Fault: a pax path holding a zero byte was two names: list and convert
// took "evil\0.CNT" as a row table, unpack wrote "evil". It is no name:
// every command skips the member as one whose name cannot be read.
TEST(PaxHeaders, PathHoldingAZeroByteIsNoNameInAnyCommand) {
  TarBuilder tar(TarFormat::Pax);
  tar.AddPaxHeader({{"path", std::string("evil\0.CNT", 9)}}).Add("own.CNT", Bytes(256, 0)).Add("knit.SET", "s");
  const Bytes package = testing::Gzip(tar.Build());
  TempDir dir;
  testing::WriteFile(dir / "knit.001", package);
  const Report listed = ListPackage(dir / "knit.001");
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.packages.at(0).members.size(), 2u);
  EXPECT_TRUE(listed.packages.at(0).members[0].unreadableName);
  const std::vector<std::pair<WarningKind, std::string>> unreadable = {{WarningKind::MemberNameUnreadable, ""}};
  const Outcome converted = RunCommand(Command::Convert, package);
  EXPECT_EQ(converted.files, (std::map<std::string, std::string>{{"knit.set", "s"}}));
  EXPECT_EQ(converted.warnings, unreadable);
  const Outcome unpacked = RunCommand(Command::Unpack, package);
  EXPECT_EQ(unpacked.files, (std::map<std::string, std::string>{{"knit.SET", "s"}}));
  EXPECT_EQ(unpacked.warnings, unreadable);
}

// A hard link whose pax linkpath holds a zero byte names no target.
TEST(PaxHeaders, LinkpathHoldingAZeroByteNamesNoTarget) {
  TarBuilder tar(TarFormat::Pax);
  tar.Add("a", "A").AddPaxHeader({{"linkpath", std::string("a\0b", 3)}}).AddLink("l.CNT", "a");
  TempDir dir;
  testing::WriteFile(dir / "knit.001", testing::Gzip(tar.Build()));
  const Report listed = ListPackage(dir / "knit.001");
  ASSERT_EQ(listed.warnings.size(), 1u);
  EXPECT_EQ(listed.warnings[0].kind, WarningKind::LinkTargetMissing);
  EXPECT_EQ(listed.warnings[0].other, "");
  EXPECT_TRUE(listed.packages.at(0).members.at(1).linkUnresolved);
}

}  // namespace
}  // namespace changetocon
