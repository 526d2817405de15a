// Unpacking: every member under its own name, then the tar image as
// "KnitCA1.tar"; nothing outside the target directory, nothing on failure.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/pipeline/ExtractMembers.h"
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
    for (int i = 0; i < kMembers - 1; i += 3) testing::WriteFile(dir / name(i), ToBytes("old"));
    if (directoryInTheWay) fs::create_directory(dir / name(kMembers - 1));
    const std::vector<std::string> before = dir.FileNames();
    const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
    if (directoryInTheWay) {
      ASSERT_EQ(report.code, ResultCode::Failed);
      EXPECT_EQ(fs::path(report.errors.at(0).file).filename(), name(kMembers - 1));
      EXPECT_EQ(dir.FileNames(), before);
      for (int i = 0; i < kMembers - 1; i += 3) EXPECT_EQ(testing::ReadFile(dir / name(i)), ToBytes("old"));
      continue;
    }
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(report.written.size(), std::size_t{kMembers + 1});
    for (int i = 0; i < kMembers; ++i) EXPECT_EQ(testing::ReadFile(dir / name(i)), ToBytes("new " + std::to_string(i)));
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
    EXPECT_EQ(fs::exists(dir / "sub"), folderThere);
    if (folderThere) {
      EXPECT_TRUE(fs::is_empty(dir / "sub"));
    }
  }
}

TEST(UnpackPackage, SkipsNamesThatLeaveTheDirectory) {
  TempDir root;
  fs::create_directory(root / "pkg");
  const fs::path outside = root / "evil.txt";
  TarBuilder tar;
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
  testing::WriteFile(dir / "abc.001", package);
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  EXPECT_EQ(report.code, ResultCode::Failed);
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"abc.001"}));
}

TEST(UnpackPackage, MemberThatWouldReplaceThePackageFails) {
  TempDir dir;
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
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"KnitCA1.tar", "abc.001", "b.txt"}));
}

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
    fs::create_directories((target / c.link).parent_path());
    fs::create_directories(root / "outside");
    testing::WriteFile(root / "outside" / "x.txt", ToBytes("outside"));
    if (!MakeLink(c.target, target / c.link, c.folder)) GTEST_SKIP() << "cannot make symbolic links here";
    testing::WriteFile(root / "abc.001", testing::BuildPackage({{"first.txt", ToBytes("1")}, {c.member, ToBytes("x")}}));
    const auto before = testing::FileTree(root.path());
    const Report report = UnpackPackage(root / "abc.001", target);
    ASSERT_EQ(report.code, ResultCode::Failed);
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.errors[0].kind, ErrorKind::LinkInTheWay);
    EXPECT_EQ(report.errors[0].member, c.member);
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
  testing::WriteFile(dir / "file", ToBytes("a file, not a folder"));
  testing::WriteFile(dir / "abc.001", testing::BuildPackage({{"new/deeper/a.txt", ToBytes("a")},
                                                             {"file/b.txt", ToBytes("b")}}));
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt);
  ASSERT_EQ(report.code, ResultCode::Failed);
  EXPECT_EQ(report.errors.at(0).kind, ErrorKind::OutputFailed);
  EXPECT_EQ(fs::path(report.errors.at(0).file), dir / "file");
  EXPECT_EQ(report.errors.at(0).member, "file/b.txt");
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
  EXPECT_EQ(testing::ReadFile(dir / "k.p"), ToBytes("second"));
  EXPECT_NE(testing::ReadFile(dir / "KnitCA1.tar"), ToBytes("not the archive"));
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"KnitCA1.tar", "abc.001", "k.p"}));
}

// A member whose folder is the tar copy once failed the whole unpack with
// "cannot write .../KnitCA1.tar: Is a directory", naming no member; a file
// and a folder of one name within one unpack are the same conflict.
TEST(UnpackPackage, MemberWhoseFolderIsAFileOfTheUnpackIsSkippedNamingIt) {
  TempDir dir;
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
  SetCommitStepHookForTesting([&](std::string_view step) { staged += step == "staged"; });
  EngineOptions options;
  options.cancelRequested = [&] { return staged >= 30; };
  const Report report = UnpackPackage(dir / "abc.001", std::nullopt, options);
  SetCommitStepHookForTesting(nullptr);
  EXPECT_EQ(report.code, ResultCode::Cancelled);
  EXPECT_GE(staged, 30);
  std::vector<std::string> left;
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
    StagedOutputs outputs(dir / "abc.001");
    std::size_t root = 0;
    ASSERT_TRUE(outputs.Folder(dir.path(), root).ok());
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
  const Case cases[] = {{"a.CNT", false},       {"sub/a.CNT", false}, {"..a", false},   {"a..b/c", false},
                        {"../a", true},         {"a/../../b", true},  {"/etc/x", true}, {"\\x", true},
                        {"C:\\x", true},        {"C:x", true},        {"..", true},     {"a\\..\\b", true},
                        {"", true}};
  for (const Case& c : cases) EXPECT_EQ(IsUnsafeMemberName(c.name), c.unsafe) << c.name;
}

TEST(IsUnsafeMemberName, WindowsStreamsAndDeviceNames) {
#ifndef _WIN32
  GTEST_SKIP() << "only Windows gives these names a meaning";
#else
  struct Case {
    const char* name;
    bool unsafe;
  };
  const Case cases[] = {{"a.txt:hidden", true}, {"CON", true},      {"sub/nul.txt", true}, {"Com1.CNT", true},
                        {"LPT9", true},         {"CONSOLE.SET", false}, {"COM0.x", false},  {"acon.txt", false}};
  for (const Case& c : cases) EXPECT_EQ(IsUnsafeMemberName(c.name), c.unsafe) << c.name;
#endif
}

}  // namespace
}  // namespace changetocon
