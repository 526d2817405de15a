// Unpacking: every member under its own name, then the tar image as
// "KnitCA1.tar"; nothing outside the target directory, nothing on failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <tuple>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/pipeline/ExtractMembers.h"
#include "Changetocon/core/MemberNameText.h"
#include "Changetocon/core/PathText.h"
#include "Changetocon/write/FolderCase.h"
#include "tests/support/FolderAbilities.h"
#include "tests/support/FolderFeaturesFor.h"
#include "tests/support/FolderNameCaseFor.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/FileTree.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TarBuilder;
using testing::TempDir;
using testing::ToBytes;

TEST(UnpackPackage, WritesEveryMemberThenTheTarImage) {
  TempDir dir;
  // Made beforehand, so that a failure here is not about making folders; the tests with missing
  // folders cover that.
  fs::create_directory(dir / "sub");
  TarBuilder tar;
  tar.Add("a.CNT", Bytes(300, 1)).AddDirectory("sub/").Add("empty.txt", Bytes{}).Add("sub/notes.txt", "n");
  const Bytes image = tar.Build();
  testing::WriteFile(dir / "abc.001", testing::Gzip(image));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok());
  std::vector<std::string> written;
  for (const auto& path : report.written) written.push_back(fs::relative(path, dir.path()).generic_string());
  // An empty member is written as an empty file, as tar writes it.
  EXPECT_EQ(written, (std::vector<std::string>{"a.CNT", "empty.txt", "sub/notes.txt", "KnitCA1.tar"}));
  EXPECT_EQ(testing::ReadFile(dir / "a.CNT"), Bytes(300, 1));
  ASSERT_TRUE(fs::is_regular_file(dir / "empty.txt"));
  EXPECT_EQ(fs::file_size(dir / "empty.txt"), 0u);
  EXPECT_EQ(testing::ReadFile(dir / "sub/notes.txt"), ToBytes("n"));
  // The tar copy is the unzipped image byte for byte, closing blocks included.
  EXPECT_EQ(testing::ReadFile(dir / "KnitCA1.tar"), image);
}

// Many members: the writer keeps only a few temporaries open at once (on
// Linux, unnamed files), the rest are named files; both kinds must be put
// in place, replace what stood there, and be taken back together.
TEST(UnpackPackage, ManyMembersAllInPlaceOrNoneOfThem) {
  constexpr int kMembers = 40;
  auto name = [](int i) {
    std::string text = "m";  // appended: GCC 12 warns falsely on a literal joined to a temporary
    text += std::to_string(100 + i);
    return text + ".txt";
  };
  TarBuilder tar;
  for (int i = 0; i < kMembers; ++i) tar.Add(name(i), "new " + std::to_string(i));
  const Bytes package = testing::Gzip(tar.Build());
  for (const bool directoryInTheWay : {true, false}) {
    SCOPED_TRACE(directoryInTheWay ? "the last member's name is a folder" : "all names free or files");
    TempDir dir;
    testing::WriteFile(dir / "abc.001", package);
    // Files 0, 3, 6 and so on up to 36 exist already, 13 in all, so the run has to replace files
    // as well as fill free names. The bound stops before the last member, whose name is kept for
    // the folder.
    for (int i = 0; i < kMembers - 1; i += 3) testing::WriteFile(dir / name(i), ToBytes("old"));
    // A file cannot take the place of a folder. As this meets the last of the 40 members, there
    // are 39 others that must not stay behind.
    if (directoryInTheWay) fs::create_directory(dir / name(kMembers - 1));
    const std::vector<std::string> before = dir.FileNames();
    const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
    if (directoryInTheWay) {
      ASSERT_EQ(report.code, ResultCode::Failed);
      EXPECT_EQ(fs::path(report.errors.at(0).file).filename(), name(kMembers - 1));
      // The same names are not enough: a file replaced before the failure must have its old
      // contents back, which the loop below checks.
      EXPECT_EQ(dir.FileNames(), before);
      for (int i = 0; i < kMembers - 1; i += 3) EXPECT_EQ(testing::ReadFile(dir / name(i)), ToBytes("old"));
      continue;
    }
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(report.written.size(), std::size_t{kMembers + 1});
    for (int i = 0; i < kMembers; ++i) EXPECT_EQ(testing::ReadFile(dir / name(i)), ToBytes("new " + std::to_string(i)));
    // 42 names in all. A temporary left behind would make it more.
    EXPECT_EQ(dir.FileNames().size(), std::size_t{kMembers + 2});  // the members, the tar, the package
  }
}

// A folder entry that carries data (a GNU dump's directory listing, an
// ACL record) once failed the unpack with "Is a directory" when the folder
// was there, and was a warning when it was not.
TEST(UnpackPackage, FolderEntryWithDataWritesNothingAndNeverFails) {
  TarBuilder tar(testing::TarFormat::Gnu);
  tar.AddWithSizeField("sub/", "00000000012", ToBytes(std::string_view("Ya.SET\0\0\0\0", 10)), 'D');
  tar.Add("top.txt", "t");
  const Bytes package = testing::Gzip(tar.Build());
  for (const bool folderThere : {true, false}) {
    SCOPED_TRACE(folderThere ? "the folder is there" : "no such folder");
    TempDir dir;
    if (folderThere) fs::create_directory(dir / "sub");
    testing::WriteFile(dir / "abc.001", package);
    const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
    ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors[0].file);
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(report.written.size(), 2u);  // top.txt and the tar copy
    EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"KnitCA1.tar", "abc.001", "top.txt"}));
    // FileNames() lists no folders, so the folder is checked by itself. The entry neither makes it
    // nor removes it: it is there afterwards only if it was before.
    EXPECT_EQ(fs::exists(dir / "sub"), folderThere);
    if (folderThere) {
      EXPECT_TRUE(fs::is_empty(dir / "sub"));
    }
  }
}

TEST(UnpackPackage, SkipsNamesThatLeaveTheDirectory) {
  TempDir root;
  // The package lies one level down, so a name that climbs out lands in root, still inside the
  // temporary folder, and can be looked for there.
  fs::create_directory(root / "pkg");
  const fs::path outside = root / "evil.txt";
  TarBuilder tar;
  // Three ways to one file: up from the folder, by its full path, and down into ok and up twice.
  // One check for evil.txt then covers them, and fine.txt shows that a refused name does not stop
  // the rest.
  tar.Add("../evil.txt", "x").Add(outside.string(), "x").Add("ok/../../evil.txt", "x").Add("fine.txt", "f");
  testing::WriteFile(root / "pkg" / "abc.001", testing::Gzip(tar.Build()));
  const Report report = UnpackPackage(root / "pkg" / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok());
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(testing::ReadFile(root / "pkg" / "fine.txt"), ToBytes("f"));
  int unsafe = 0;
  for (const Warning& warning : report.warnings) unsafe += warning.kind == WarningKind::UnsafeMemberName;
  EXPECT_EQ(unsafe, 3);
}

TEST(UnpackPackage, DamagedPackageLeavesNoFileBehind) {
  TempDir dir;
  Bytes package = testing::BuildPackage({{"a.txt", Bytes(5000, 'a')}, {"b.txt", Bytes(5000, 'b')}});
  package.resize(package.size() - 10);  // cut into the trailer
  // A gzip trailer is 8 bytes, so a cut of 10 also takes the last 2 of the compressed data. The
  // damage lies behind both members, and yet neither may stay.
  testing::WriteFile(dir / "abc.001", package);
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  EXPECT_EQ(report.code, ResultCode::Failed);
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"abc.001"}));
}

TEST(UnpackPackage, MemberThatWouldReplaceThePackageFails) {
  TempDir dir;
  // The member has the package's own file name; written out, it would destroy the input. So this
  // is a failure of the run, not a member skipped with a warning.
  const Bytes package = testing::BuildPackage({{"abc.001", ToBytes("impostor")}});
  testing::WriteFile(dir / "abc.001", package);
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_EQ(report.code, ResultCode::Failed);
  EXPECT_EQ(report.errors.at(0).kind, ErrorKind::OutputIsPackage);
  EXPECT_EQ(testing::ReadFile(dir / "abc.001"), package);
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"abc.001"}));
}

TEST(UnpackPackage, MemberInAMissingFolderIsWrittenIntoANewFolder) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001",
                     testing::BuildPackage({{"nofolder/deeper/a.txt", ToBytes("a")}, {"b.txt", ToBytes("b")}}));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok());
  EXPECT_TRUE(report.warnings.empty());
  EXPECT_EQ(testing::ReadFile(dir / "nofolder" / "deeper" / "a.txt"), ToBytes("a"));
  // Only files directly in the folder are listed, so nofolder and what is in it do not appear.
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"KnitCA1.tar", "abc.001", "b.txt"}));
}

// Gives false instead of throwing where links cannot be made, as for a Windows user without that
// right. Windows has separate kinds of link for folders and files, hence the folder flag; on POSIX
// systems the two calls do the same.
bool MakeLink(const fs::path& target, const fs::path& link, bool folder) {
  std::error_code error;
  if (folder) {
    fs::create_directory_symlink(target, link, error);
  } else {
    fs::create_symlink(target, link, error);
  }
  return !error;
}

TEST(UnpackPackage, LinkInTheWayFailsNamingMemberAndLinkAndChangesNothing) {
  struct Case {
    const char* what;
    const char* member;
    const char* link;    // in the target folder T
    const char* target;  // what the link points to, from T
    bool folder;
  };
  // A relative link is followed from the folder that holds it: from T/sub, ../../outside/x.txt is
  // root/outside/x.txt, and from T, ../outside is root/outside. Links that stay inside the target
  // or point nowhere are refused like those that leave it, so the outcome does not hang on where a
  // link leads.
  const Case cases[] = {
      {"at the file, pointing outside", "sub/x.txt", "sub/x.txt", "../../outside/x.txt", false},
      {"at a folder, pointing outside", "sub/x.txt", "sub", "../outside", true},
      {"at a folder two levels up", "a/b/c/x.txt", "a", "../outside", true},
      {"at a folder, pointing inside the target", "sub/x.txt", "sub", "real", true},
      {"at a folder, dangling", "sub/x.txt", "sub", "../nowhere", true},
      {"at the file, dangling", "x.txt", "x.txt", "../nowhere.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    const fs::path target = root / "T";
    fs::create_directories(target / "real");
    // Makes only the folders above the link: T/sub for a link at sub/x.txt, but just T for a link
    // at sub, whose name must stay free for the link.
    fs::create_directories((target / c.link).parent_path());
    fs::create_directories(root / "outside");
    testing::WriteFile(root / "outside" / "x.txt", ToBytes("outside"));
    if (!MakeLink(c.target, target / c.link, c.folder)) GTEST_SKIP() << "cannot make symbolic links here";
    // first.txt has nothing in its way and comes first, so a run that placed members one by one
    // would leave it behind when the second fails.
    testing::WriteFile(root / "abc.001", testing::BuildPackage({{"first.txt", ToBytes("1")}, {c.member, ToBytes("x")}}));
    const auto before = testing::FileTree(root.path());
    const Report report = UnpackPackage(root / "abc.001", target);
    ASSERT_EQ(report.code, ResultCode::Failed);
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.errors[0].kind, ErrorKind::LinkInTheWay);
    EXPECT_EQ(report.errors[0].member, c.member);
    // The error gives the path of the link, not of the member: for a/b/c/x.txt that is T/a.
    EXPECT_EQ(fs::path(report.errors[0].file), target / c.link);
    EXPECT_EQ(testing::FileTree(root.path()), before);
    EXPECT_FALSE(fs::exists(root / "nowhere"));
  }
}

TEST(UnpackPackage, ExampleMembersAllWrittenIntoTheirFolders) {
  TempDir dir;
  // Read and written rather than copied: copy_file sets the mode, which FAT through FUSE refuses.
  testing::WriteFile(dir / "example.001", testing::ReadFile(fs::path(CHANGETOCON_EXAMPLES_DIR) / "example.001"));
  const Report report = UnpackPackage(dir / "example.001", std::nullopt);
  ASSERT_TRUE(report.ok());
  EXPECT_TRUE(report.warnings.empty());
  std::vector<std::string> written;
  for (const auto& path : report.written) written.push_back(fs::relative(path, dir.path()).generic_string());
  EXPECT_EQ(written, (std::vector<std::string>{"example/EXAMPLE.CNT", "example/EXAMPLE.YAR", "example/EXAMPLE.PRM",
                                               "example/EXAMPLE.CTL", "example/EXAMPLE.PAT", "example/EXAMPLE.SET",
                                               "example/EXAMPLE.ppp", "KNIT_DUMU_PARA.p", "KNIT_SPEED_PARA.p",
                                               "example/README.txt", "KnitCA1.tar"}));
  for (const auto& path : report.written) EXPECT_TRUE(fs::is_regular_file(path)) << path;
  EXPECT_EQ(fs::file_size(dir / "example" / "EXAMPLE.CNT"), 1664u);
}

TEST(UnpackPackage, NamesNoFileCanTakeAreSkippedWithAWarning) {
  TempDir dir;
  const std::string tooLong(300, 'n');
  // 300 characters are more than the 255 that common file systems allow in one part of a path, so
  // the name fails both as a file and as a folder. GNU format is used because such a name does not
  // fit a ustar header. The last name is only untidy: ./sub//kept.txt is written as sub/kept.txt.
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{".", ToBytes("dot")},
                                                             {"sub/.", ToBytes("dot")},
                                                             {"sub/" + tooLong + "/x.txt", ToBytes("long")},
                                                             {tooLong, ToBytes("long")},
                                                             {"../up.txt", ToBytes("up")},
                                                             {"./sub//kept.txt", ToBytes("kept")}},
                                                            testing::TarFormat::Gnu));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors[0].osReason);
  std::vector<std::pair<WarningKind, std::string>> warnings;
  for (const Warning& warning : report.warnings) warnings.emplace_back(warning.kind, warning.member);
  // MemberNotWritten is for a name that cannot become a file here, UnsafeMemberName for one that
  // would leave the folder. The warnings come in the order of the members.
  EXPECT_EQ(warnings, (std::vector<std::pair<WarningKind, std::string>>{
                          {WarningKind::MemberNotWritten, "."},
                          {WarningKind::MemberNotWritten, "sub/."},
                          {WarningKind::MemberNotWritten, "sub/" + tooLong + "/x.txt"},
                          {WarningKind::MemberNotWritten, tooLong},
                          {WarningKind::UnsafeMemberName, "../up.txt"}}));
  EXPECT_EQ(testing::ReadFile(dir / "sub" / "kept.txt"), ToBytes("kept"));
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "up.txt"));
}

TEST(UnpackPackage, MemberThatCannotBeWrittenFailsAndTakesItsNewFoldersBack) {
  TempDir dir;
  // This file was there before the run, so it is not the unpack's to replace by a folder, and the
  // run fails. The same conflict between two members of one package gives only a warning.
  testing::WriteFile(dir / "file", ToBytes("a file, not a folder"));
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"new/deeper/a.txt", ToBytes("a")},
                                                             {"file/b.txt", ToBytes("b")}}));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_EQ(report.code, ResultCode::Failed);
  EXPECT_EQ(report.errors.at(0).kind, ErrorKind::OutputFailed);
  EXPECT_EQ(fs::path(report.errors.at(0).file), dir / "file");
  EXPECT_EQ(report.errors.at(0).member, "file/b.txt");
  // a.txt came first and needed two new folders; as the run failed, neither may stay.
  EXPECT_FALSE(fs::exists(dir / "new"));
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"abc.001", "file"}));
}

TEST(UnpackPackage, MemberReplacingAnotherOfItsNameOrTheTarCopyIsReported) {
  TempDir dir;
#ifdef _WIN32
  const char* other = "k.P";  // Windows' names ignore case
#else
  const char* other = "k.p";
#endif
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"k.p", ToBytes("first")},
                                                             {other, ToBytes("second")},
                                                             {"KnitCA1.tar", ToBytes("not the archive")}}));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok());
  std::vector<std::tuple<WarningKind, std::string, std::string>> warnings;
  for (const Warning& w : report.warnings) warnings.emplace_back(w.kind, w.member, w.other);
  EXPECT_EQ(warnings, (std::vector<std::tuple<WarningKind, std::string, std::string>>{
                          {WarningKind::MemberReplaced, "k.p", other}, {WarningKind::MemberReplaced, "KnitCA1.tar", ""}}));
  EXPECT_EQ(report.warnings.at(0).caseFolded, std::string_view(other) != "k.p");
  EXPECT_FALSE(report.warnings.at(1).caseFolded);
  EXPECT_EQ(testing::ReadFile(dir / "k.p"), ToBytes("second"));
  EXPECT_NE(testing::ReadFile(dir / "KnitCA1.tar"), ToBytes("not the archive"));
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"KnitCA1.tar", "abc.001", "k.p"}));
}

// Fault: where the volume renames only onto a free name (FAT, exFAT), the
// second of two members of one name, and the tar copy after a member named
// like it, failed the unpack ("File exists"): the name was free when the
// set was recorded, and taken by the set's own earlier output when placed.
TEST(UnpackPackage, MembersOfOneNameReplaceOneAnotherWhereRenamesTakeOnlyFreeNames) {
  const testing::FolderFeaturesFor fatStick(testing::kFatStick);
  TempDir dir;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"k.p", ToBytes("first")},
                                                             {"k.p", ToBytes("second")},
                                                             {"KnitCA1.tar", ToBytes("not the archive")}}));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors[0].osReason);
  EXPECT_EQ(testing::ReadFile(dir / "k.p"), ToBytes("second"));
  EXPECT_NE(testing::ReadFile(dir / "KnitCA1.tar"), ToBytes("not the archive"));
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"KnitCA1.tar", "abc.001", "k.p"}));
}

// A member whose folder is the tar copy once failed the whole unpack with
// "cannot write .../KnitCA1.tar: Is a directory", naming no member; a file
// and a folder of one name within one unpack are the same conflict.
TEST(UnpackPackage, MemberWhoseFolderIsAFileOfTheUnpackIsSkippedNamingIt) {
  TempDir dir;
  // The first to use a name keeps it, as a file or as a folder: a is a file, so a/b.txt is
  // skipped; c is a folder by then, so the member c is skipped. KnitCA1.tar is the exception: the
  // copy comes last, yet a member in front of it cannot use that name as a folder.
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"KnitCA1.tar/readme.txt", ToBytes("r")},
                                                             {"a", ToBytes("file a")},
                                                             {"a/b.txt", ToBytes("under a")},
                                                             {"c/d.txt", ToBytes("under c")},
                                                             {"c", ToBytes("file c")}}));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok());
  std::vector<std::pair<WarningKind, std::string>> warnings;
  for (const Warning& w : report.warnings) warnings.emplace_back(w.kind, w.member);
  EXPECT_EQ(warnings, (std::vector<std::pair<WarningKind, std::string>>{{WarningKind::MemberNotWritten, "KnitCA1.tar/readme.txt"},
                                                                        {WarningKind::MemberNotWritten, "a/b.txt"},
                                                                        {WarningKind::MemberNotWritten, "c"}}));
  EXPECT_EQ(testing::ReadFile(dir / "a"), ToBytes("file a"));
  EXPECT_EQ(testing::ReadFile(dir / "c" / "d.txt"), ToBytes("under c"));
  EXPECT_TRUE(fs::is_regular_file(dir / "KnitCA1.tar"));
}

// Two members of one name once made the file appear twice in the list of
// files written.
TEST(UnpackPackage, FileWrittenByTwoMembersIsListedOnce) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"k.p", ToBytes("first")},
                                                             {"k.p", ToBytes("second")},
                                                             {"KnitCA1.tar", ToBytes("not the archive")}}));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok());
  // Three members and the tar copy share two names. The copy takes the place of the member
  // KnitCA1.tar just as the second k.p does of the first, and each path is listed once.
  EXPECT_EQ(report.written, (std::vector<fs::path>{dir / "k.p", dir / "KnitCA1.tar"}));
}

// A run stopped by its caller after its temporaries are written, in folders
// it made too, takes every one of them back, and the folders.
TEST(UnpackPackage, CancelledAfterStagingLeavesNothing) {
  TempDir dir;
  std::vector<testing::Member> members;
  for (int i = 0; i < 40; ++i) members.push_back({"sub/deeper/m" + std::to_string(i) + ".txt", ToBytes("x")});
  testing::WriteFile(dir / "abc.001", testing::BuildPackage(members));
  int staged = 0;
  // The hook counts files as they are staged, and cancelRequested reads the same counter: the run
  // is told to stop once 30 are staged, before the 40 members are through.
  SetCommitStepHookForTesting([&](std::string_view step) { staged += step == "staged"; });
  EngineOptions options;
  options.cancelRequested = [&] { return staged >= 30; };
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt, options);
  // The hook refers to the local staged, so it must be taken out before this test returns, or a
  // later unpack would write to a dead variable.
  SetCommitStepHookForTesting(nullptr);
  EXPECT_EQ(report.code, ResultCode::Cancelled);
  // Shows that the stop came late: a run that gave up at the start would also leave nothing.
  EXPECT_GE(staged, 30);
  std::vector<std::string> left;
  // Goes through folders too, which FileNames() does not list, so an empty sub or sub/deeper left
  // behind would be found.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    left.push_back(fs::relative(entry.path(), dir.path()).generic_string());
  EXPECT_EQ(left, (std::vector<std::string>{"abc.001"}));
}

// A member with no data is opened and closed without a write: it still
// becomes a file, whether it starts unnamed or as a named temporary.
TEST(StagedOutputs, AFileWithNoBytesIsPlacedEmpty) {
  TempDir dir;
  std::vector<fs::path> written;
  {
    // outputs is destroyed at the end of this block, so what it clears away on destruction is gone
    // before the files are counted.
    StagedOutputs outputs(dir / "abc.001");
    std::size_t root = 0;
    ASSERT_TRUE(outputs.Folder(dir.path(), root).ok());
    // 20 files are more than the few that stay unnamed while open, so both kinds of temporary are
    // closed without a write.
    for (int i = 0; i < 20; ++i) {
      std::size_t handle = 0;
      const fs::path name = fs::path("e").concat(std::to_string(i));
      ASSERT_TRUE(outputs.OpenIn(root, name.native(), "e", handle).ok());
      ASSERT_TRUE(outputs.Close(handle).ok());
    }
    ASSERT_TRUE(outputs.Commit(written).ok());
  }
  EXPECT_EQ(written.size(), 20u);
  EXPECT_EQ(dir.FileNames().size(), 20u);  // and no lock file or temporary
  for (int i = 0; i < 20; ++i) {
    fs::path name = "e";
    name += std::to_string(i);
    EXPECT_EQ(fs::file_size(dir.path() / name), 0u);
  }
}

TEST(IsUnsafeMemberName, AbsoluteDriveAndParentNames) {
  struct Case {
    const char* name;
    bool unsafe;
  };
  // "C:x" is no longer outside: it is a name with a colon, refused by the
  // name rule (RefusedMemberName.OneRuleOnEveryPlatform).
  const Case cases[] = {{"a.CNT", false},       {"sub/a.CNT", false}, {"..a", false},   {"a..b/c", false},
                        {"../a", true},         {"a/../../b", true},  {"/etc/x", true}, {"\\x", true},
                        {"C:\\x", true},        {"C:/x", true},       {"..", true},     {"a\\..\\b", true},
                        {"", true},             {"C:x", false},       {"a:b", false},   {"sub\\..", true}};
  for (const Case& c : cases) EXPECT_EQ(IsUnsafeMemberName(c.name), c.unsafe) << c.name;
}

// One rule for names on every platform: what FAT, exFAT, NTFS with
// Windows' names and Windows refuse, refused on Linux too, where ext4
// takes it and the stick it is copied to does not.
TEST(RefusedMemberName, OneRuleOnEveryPlatform) {
  constexpr auto R = NameFault::ReservedCharacter;
  constexpr auto C = NameFault::ControlCharacter;
  constexpr auto T = NameFault::TrailingDotOrSpace;
  constexpr auto D = NameFault::DeviceName;
  constexpr auto N = NameFault::None;
  struct Case {
    std::string name;
    NameFault fault;
    std::uint32_t character;
    std::string part;  // the part refused
  };
  const Case cases[] = {
      {"a<b", R, '<', "a<b"},
      {"a>b", R, '>', "a>b"},
      {"a:b", R, ':', "a:b"},
      {"C:x", R, ':', "C:x"},
      {"a.txt:hidden", R, ':', "a.txt:hidden"},
      {"say \"hi\".txt", R, '"', "say \"hi\".txt"},
      {"a|b", R, '|', "a|b"},
      {"why?.txt", R, '?', "why?.txt"},
      {"*.CNT", R, '*', "*.CNT"},
      {"sub/a?b/c.txt", R, '?', "a?b"},
      {std::string("a\x01" "b"), C, 0x01, std::string("a\x01" "b")},
      {"tab\there", C, 0x09, "tab\there"},
      {"line\nbreak/x", C, 0x0A, "line\nbreak"},
      {"x\x1F", C, 0x1F, "x\x1F"},
      {"a\x1F?", C, 0x1F, "a\x1F?"},  // the first fault of the part
      {"abc.", T, 0, "abc."},
      {"abc ", T, 0, "abc "},
      {"sub./x.txt", T, 0, "sub."},
      {"sub /x.txt", T, 0, "sub "},
      {"...", T, 0, "..."},
      {"CON", D, 0, "CON"},
      {"con", D, 0, "con"},
      {"sub/nul.txt", D, 0, "nul.txt"},
      {"Com1.CNT", D, 0, "Com1.CNT"},
      {"COM9", D, 0, "COM9"},
      {"LPT9", D, 0, "LPT9"},
      {"aux.tar.gz", D, 0, "aux.tar.gz"},
      {"PRN", D, 0, "PRN"},
      {"NUL .txt", D, 0, "NUL .txt"},
      {"COM\xC2\xB9", D, 0, "COM\xC2\xB9"},        // COM¹
      {"lpt\xC2\xB3.dat", D, 0, "lpt\xC2\xB3.dat"},  // lpt³
      {"Com\xC2\xB2", D, 0, "Com\xC2\xB2"},        // Com²
      {"a\\CON", D, 0, "CON"},                     // a backslash separates folders
      {"a.CNT", N, 0, ""},
      {"sub/a.CNT", N, 0, ""},
      {"CONSOLE.SET", N, 0, ""},
      {"COM0.x", N, 0, ""},
      {"COM10", N, 0, ""},
      {"LPT", N, 0, ""},
      {"acon.txt", N, 0, ""},
      {"x.CON", N, 0, ""},
      {"COM\xC2\xB4", N, 0, ""},  // an acute accent, no digit
      {".hidden", N, 0, ""},
      {"a b.txt", N, 0, ""},
      {"a..b", N, 0, ""},
      {"./sub//a.txt", N, 0, ""},
      {"\xE4\xB8\xAD\xE6\x96\x87.CNT", N, 0, ""},  // 中文.CNT
      {"del\x7F", N, 0, ""},
      {"sub/", N, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<RefusedName> refused = RefusedMemberName(c.name);
    if (c.fault == N) {
      EXPECT_FALSE(refused) << refused->part;
      continue;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->refusal.fault, c.fault);
    EXPECT_EQ(refused->refusal.character, c.character);
    EXPECT_EQ(refused->part, c.part);
  }
}

// Unpacks `members` and gives the warnings and the files of the folder.
struct Unpacked {
  std::vector<std::tuple<WarningKind, std::string, NameFault, std::uint32_t, std::string>> warnings;
  std::vector<std::string> files;  // below the folder, with '/', the package left out
};
Unpacked UnpackMembers(const std::vector<testing::Member>& members) {
  TempDir dir;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage(members));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  EXPECT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors[0].file + ": " + report.errors[0].osReason);
  Unpacked unpacked;
  for (const Warning& w : report.warnings) unpacked.warnings.emplace_back(w.kind, w.member, w.nameFault, w.character, w.other);
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    if (entry.is_regular_file() && entry.path().filename() != "abc.001")
      unpacked.files.push_back(fs::relative(entry.path(), dir.path()).generic_string());
  std::sort(unpacked.files.begin(), unpacked.files.end());
  return unpacked;
}

// On a FAT or exFAT stick each of these failed the whole unpack ("Operation
// not permitted"), and ext4 wrote it as a file no stick takes.
TEST(UnpackPackage, MemberWithACharacterFatRefusesIsSkippedNamingIt) {
  const Unpacked unpacked = UnpackMembers({{"first.txt", ToBytes("1")},
                                           {"why?.txt", ToBytes("q")},
                                           {"sub/a*b/c.txt", ToBytes("s")},
                                           {"last.txt", ToBytes("2")}});
  using W = decltype(unpacked.warnings)::value_type;
  EXPECT_EQ(unpacked.warnings, (std::vector<W>{{WarningKind::MemberNameRefused, "why?.txt", NameFault::ReservedCharacter, '?', "why?.txt"},
                                               {WarningKind::MemberNameRefused, "sub/a*b/c.txt", NameFault::ReservedCharacter, '*', "a*b"}}));
  EXPECT_EQ(unpacked.files, (std::vector<std::string>{"KnitCA1.tar", "first.txt", "last.txt"}));
}

// "a:b" was skipped on Linux as written outside the folder, which it never was.
TEST(UnpackPackage, MemberWithAColonIsRefusedForTheColonNotAsOutside) {
  const Unpacked unpacked = UnpackMembers({{"a:b", ToBytes("c")}, {"ok.txt", ToBytes("o")}});
  using W = decltype(unpacked.warnings)::value_type;
  EXPECT_EQ(unpacked.warnings, (std::vector<W>{{WarningKind::MemberNameRefused, "a:b", NameFault::ReservedCharacter, ':', "a:b"}}));
  EXPECT_EQ(unpacked.files, (std::vector<std::string>{"KnitCA1.tar", "ok.txt"}));
}

TEST(UnpackPackage, MemberWithAControlCharacterIsSkippedNamingIt) {
  const Unpacked unpacked = UnpackMembers({{"line\nbreak.txt", ToBytes("n")}, {"ok.txt", ToBytes("o")}});
  using W = decltype(unpacked.warnings)::value_type;
  EXPECT_EQ(unpacked.warnings,
            (std::vector<W>{{WarningKind::MemberNameRefused, "line\nbreak.txt", NameFault::ControlCharacter, 0x0A, "line\nbreak.txt"}}));
  EXPECT_EQ(unpacked.files, (std::vector<std::string>{"KnitCA1.tar", "ok.txt"}));
}

// NTFS with Windows' names refuses these; Windows itself drops the dot or
// space and writes another file than the one named.
TEST(UnpackPackage, MemberEndingInADotOrASpaceIsSkippedNamingIt) {
  const Unpacked unpacked =
      UnpackMembers({{"notes.", ToBytes("d")}, {"dir /x.txt", ToBytes("s")}, {"notes", ToBytes("n")}});
  using W = decltype(unpacked.warnings)::value_type;
  EXPECT_EQ(unpacked.warnings, (std::vector<W>{{WarningKind::MemberNameRefused, "notes.", NameFault::TrailingDotOrSpace, 0, "notes."},
                                               {WarningKind::MemberNameRefused, "dir /x.txt", NameFault::TrailingDotOrSpace, 0, "dir "}}));
  EXPECT_EQ(unpacked.files, (std::vector<std::string>{"KnitCA1.tar", "notes"}));
}

// The Linux build wrote "CON", "nul" and "COM1.dat", which Windows and
// NTFS with Windows' names open as devices.
TEST(UnpackPackage, MemberWithADeviceNameIsSkippedOnEveryPlatform) {
  const Unpacked unpacked = UnpackMembers({{"CON", ToBytes("c")},
                                           {"sub/nul", ToBytes("n")},
                                           {"COM1.dat", ToBytes("m")},
                                           {"CONSOLE.SET", ToBytes("s")}});
  using W = decltype(unpacked.warnings)::value_type;
  EXPECT_EQ(unpacked.warnings, (std::vector<W>{{WarningKind::MemberNameRefused, "CON", NameFault::DeviceName, 0, "CON"},
                                               {WarningKind::MemberNameRefused, "sub/nul", NameFault::DeviceName, 0, "nul"},
                                               {WarningKind::MemberNameRefused, "COM1.dat", NameFault::DeviceName, 0, "COM1.dat"}}));
  EXPECT_EQ(unpacked.files, (std::vector<std::string>{"CONSOLE.SET", "KnitCA1.tar"}));
}

// A lock file of a dead run is read as a journal whose moves the next run
// finishes: a package that planted one, with a "temporary" of its own, would
// have that run put the package's bytes over any output of the folder.
TEST(UnpackPackage, MemberNamedLikeTheWritersOwnFilesIsSkippedSoNoPackagePlantsAJournal) {
  TempDir dir;
  const std::string tag = "4242-0badf00d";
  const std::string journal = "T" + tag + "|\nC1\nM0|28:.victim.con.ctc-4242-0badf00d-0.new\n10:victim.con\n0:\nS7:1\nE\n";
  testing::WriteFile(dir / "victim.con", ToBytes("the user's pattern"));
  testing::WriteFile(dir / "evil.001", testing::BuildPackage({{".ctc-" + tag + ".lock", ToBytes(journal)},
                                                             {".victim.con.ctc-" + tag + "-0.new", ToBytes("planted")},
                                                             {"sub/.ctc-" + tag + ".lock", ToBytes(journal)},
                                                             {".ctc-case-4242-0.probe", ToBytes("")}}));
  const Report report = UnpackPackage(dir / "evil.001", std::nullopt);
  ASSERT_TRUE(report.ok());
  ASSERT_EQ(report.warnings.size(), 3u);
  for (const Warning& warning : report.warnings) {
    EXPECT_EQ(warning.kind, WarningKind::MemberNameRefused) << warning.member;
    EXPECT_EQ(warning.nameFault, NameFault::ToolsOwnName) << warning.member;
  }
  // The next run into the folder finds no journal to finish.
  testing::WriteFile(dir / "other.001", testing::BuildPackage({{"o.SET", ToBytes("o")}}));
  const Report next = ConvertPackage(dir / "other.001", std::nullopt);
  ASSERT_TRUE(next.ok());
  EXPECT_TRUE(next.recovered.empty());
  EXPECT_EQ(testing::ReadFile(dir / "victim.con"), ToBytes("the user's pattern"));
}

// Names made on a Chinese PC are GBK bytes, not UTF-8: the Windows build
// aborted the unpack at the first one ("Cannot convert character
// sequence"), leaving its lock file and temporaries behind. Windows reads
// such a name in its ANSI code page, as its own archivers do, and skips one
// that is no text there; Linux writes the bytes as they are.
TEST(UnpackPackage, NamesNotInUtf8AreReadInTheCodePageOnWindowsAndAreBytesOnLinux) {
  const std::string gbk = "\xB2\xE2\xCA\xD4.txt";  // 测试.txt in GBK
  const std::string noText = "\x81\x20x.txt";      // in GBK 0x81 leads a pair, and a space ends none
  TempDir dir;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{gbk, ToBytes("gbk")},
                                                             {"sub/" + gbk, ToBytes("in sub")},
                                                             {noText, ToBytes("no text")},
                                                             {"plain.txt", ToBytes("plain")}}));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors[0].osReason);
  std::string gbkFile = gbk;       // the file the GBK member is written to
  std::string noTextFile = noText;  // the file of the other, empty when it is skipped
#ifdef _WIN32
  if (NameCodePage() == 936) {
    gbkFile = "\xE6\xB5\x8B\xE8\xAF\x95.txt";  // 测试.txt
    noTextFile.clear();
  } else if (NameCodePage() == 1252) {
    gbkFile = "\xC2\xB2\xC3\xA2\xC3\x8A\xC3\x94.txt";  // ²âÊÔ.txt
    noTextFile = "\xC2\x81 x.txt";                          // U+0081, as Windows reads the byte
  } else {
    GTEST_SKIP() << "no expectation for code page " << NameCodePage();
  }
#else
  // A volume that keeps its names in UTF-16 (FAT, exFAT, NTFS, mounted on
  // Linux) takes no name that is not UTF-8: such members are skipped, each
  // with a warning, and the rest is unpacked.
  const fs::path probe = dir / std::string("\xB2\xE2.probe");
  const bool takesBytes = std::ofstream(probe).good();
  std::error_code ignored;
  fs::remove(probe, ignored);
  if (!takesBytes) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      if (entry.is_regular_file()) files.push_back(PathToUtf8(entry.path().filename()));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"KnitCA1.tar", "abc.001", "plain.txt"}));
    ASSERT_EQ(report.warnings.size(), 3u);
    for (const Warning& warning : report.warnings) {
      EXPECT_TRUE(warning.kind == WarningKind::MemberNotWritten || warning.kind == WarningKind::MemberNameRefused)
          << static_cast<int>(warning.kind) << " " << warning.member;
    }
    return;
  }
#endif
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    if (entry.is_regular_file())
      files.push_back(PathToUtf8(fs::relative(entry.path(), dir.path()).generic_string<fs::path::value_type>()));
  std::vector<std::string> expected = {"abc.001", "KnitCA1.tar", "plain.txt", gbkFile, "sub/" + gbkFile};
  if (!noTextFile.empty()) expected.push_back(noTextFile);
  std::sort(files.begin(), files.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  EXPECT_EQ(testing::ReadFile(dir.path() / PathFromUtf8(gbkFile)), ToBytes("gbk"));
  EXPECT_EQ(testing::ReadFile(dir.path() / "sub" / PathFromUtf8(gbkFile)), ToBytes("in sub"));
  if (noTextFile.empty()) {
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_EQ(report.warnings[0].kind, WarningKind::MemberNotWritten);
    EXPECT_EQ(report.warnings[0].member, noText);
    EXPECT_EQ(report.warnings[0].osError, EILSEQ);
    EXPECT_EQ(report.warnings[0].count, 936u);
  } else {
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(testing::ReadFile(dir.path() / PathFromUtf8(noTextFile)), ToBytes("no text"));
  }
}

// Windows takes a backslash for a folder separator; so does every build,
// and a name made on Windows unpacks into the same folders everywhere.
TEST(UnpackPackage, BackslashSeparatesFoldersOnEveryPlatform) {
  const Unpacked unpacked = UnpackMembers({{"sub\\a.txt", ToBytes("a")}, {"sub/b.txt", ToBytes("b")}});
  EXPECT_TRUE(unpacked.warnings.empty());
  EXPECT_EQ(unpacked.files, (std::vector<std::string>{"KnitCA1.tar", "sub/a.txt", "sub/b.txt"}));
}

const std::vector<testing::Member> kMembersEqualButForCase = {
    {"a.txt", ToBytes("first")},          {"A.TXT", ToBytes("second")},
    {"Sub/x.txt", ToBytes("x")},          {"SUB/y.txt", ToBytes("y")},
    {"data", ToBytes("d")},               {"DATA/z.txt", ToBytes("z")},
    {"knitca1.TAR", ToBytes("not the archive")},
    {"\xC3\xA9.txt", ToBytes("small")},   {"\xC3\x89.TXT", ToBytes("capital")},  // é.txt, É.TXT
};

// A FAT stick whose character set lacks a letter refuses the name (fusefat
// answers EPERM): the whole unpack failed. Such a member is skipped with a
// warning naming it, and every other member is written.
TEST(UnpackPackage, MemberWhoseNameTheVolumeRefusesIsSkippedAndTheRestWritten) {
  TempDir dir;
  const std::string accented = "caf\xC3\xA9.txt";  // café.txt
  const bool refused = testing::CannotTakeName(dir.path(), accented).has_value();
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{accented, ToBytes("c")}, {"plain.txt", ToBytes("p")}}));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors[0].osReason);
  EXPECT_EQ(testing::ReadFile(dir / "plain.txt"), ToBytes("p"));
  if (refused) {
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_EQ(report.warnings[0].kind, WarningKind::MemberNotWritten);
    EXPECT_EQ(report.warnings[0].member, accented);
    EXPECT_NE(report.warnings[0].osError, 0);
  } else {
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(testing::ReadFile(dir.path() / PathFromUtf8(accented)), ToBytes("c"));
  }
}

// On FAT and exFAT "a.txt" and "A.TXT" are one file: the unpack said it
// wrote both, exit 0, and one of them was lost without a word.
TEST(UnpackPackage, MembersEqualButForCaseReplaceOneAnotherWhereTheFolderFoldsCase) {
  const testing::FolderNameCaseFor forced(NameCase::Insensitive);
  TempDir dir;
  // fusefat takes no letter beyond ASCII: those members are skipped there.
  if (const auto why = testing::CannotTakeName(dir.path(), "\xC3\xA9.txt")) GTEST_SKIP() << *why;
  testing::WriteFile(dir / "abc.001", testing::BuildPackage(kMembersEqualButForCase));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok());
  std::vector<std::tuple<WarningKind, std::string, std::string, int>> warnings;
  for (const Warning& w : report.warnings) warnings.emplace_back(w.kind, w.member, w.other, w.osError);
  EXPECT_EQ(warnings, (std::vector<std::tuple<WarningKind, std::string, std::string, int>>{
                          {WarningKind::MemberReplaced, "a.txt", "A.TXT", 0},
                          {WarningKind::MemberNotWritten, "DATA/z.txt", "", ENOTDIR},
                          {WarningKind::MemberReplaced, "knitca1.TAR", "", 0},
                          {WarningKind::MemberReplaced, "\xC3\xA9.txt", "\xC3\x89.TXT", 0}}));
  // Each says that the names differ but in case.
  for (const Warning& w : report.warnings) EXPECT_EQ(w.caseFolded, w.kind == WarningKind::MemberReplaced) << w.member;
  // Each file once, under the first member's name: what the warnings say,
  // whatever the folder does.
  std::vector<std::string> written;
  for (const auto& path : report.written) {
    written.push_back(PathToUtf8(fs::relative(path, dir.path())));
    std::replace(written.back().begin(), written.back().end(), '\\', '/');
  }
  EXPECT_EQ(written, (std::vector<std::string>{"a.txt", "Sub/x.txt", "Sub/y.txt", "data", "KnitCA1.tar", "\xC3\xA9.txt"}));
  EXPECT_EQ(testing::ReadFile(dir / "a.txt"), ToBytes("second"));
  EXPECT_EQ(testing::ReadFile(dir / "Sub" / "y.txt"), ToBytes("y"));
  EXPECT_EQ(testing::ReadFile(dir.path() / fs::path(u8"\u00e9.txt")), ToBytes("capital"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 6u);  // the package, a.txt, Sub, data, é.txt and the tar copy
}

// The same members where the folder tells case apart (Linux' temporary
// folder): every one is a file of its own, and nothing is said.
TEST(UnpackPackage, MembersEqualButForCaseAreFilesOfTheirOwnWhereTheFolderTellsCase) {
  TempDir dir;
  if (FolderNameCase(dir.path()) != NameCase::Sensitive) GTEST_SKIP() << "this machine's temporary folder folds case";
  testing::WriteFile(dir / "abc.001", testing::BuildPackage(kMembersEqualButForCase));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_TRUE(report.ok());
  EXPECT_TRUE(report.warnings.empty());
  EXPECT_EQ(report.written.size(), kMembersEqualButForCase.size() + 1);
  EXPECT_EQ(testing::ReadFile(dir / "a.txt"), ToBytes("first"));
  EXPECT_EQ(testing::ReadFile(dir / "A.TXT"), ToBytes("second"));
  EXPECT_EQ(testing::ReadFile(dir / "DATA" / "z.txt"), ToBytes("z"));
}

}  // namespace
}  // namespace changetocon
