// Where a batch writes, said once and before anything is written: a
// package that is not a regular file needs -o, a missing -o folder is made,
// packages that would write the same files are refused or named, and a
// batch with failures ends with one line that counts them.
#include <gtest/gtest.h>

#include <cstdlib>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/CliRunner.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::RunCli;
using testing::TempDir;
using testing::ToBytes;

// A path in a message as the system spells it: "out/a" is "out\\a" on Windows.
std::string Native(std::string text) {
#ifdef _WIN32
  for (char& c : text)
    if (c == '/') c = '\\';
#endif
  return text;
}

class CliOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("CHANGETOCON_CLI") == nullptr) GTEST_SKIP() << "CHANGETOCON_CLI not set";
    for (const char* name : {"a.001", "b.001", "one/x.001", "two/x.001"}) {
      fs::create_directories((dir_ / name).parent_path());
      testing::WriteFile(dir_ / name, testing::BuildPackage({{"m.SET", ToBytes(name)}}));
    }
    testing::WriteFile(dir_ / "bad.001", ToBytes("not gzip"));
  }
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  TempDir dir_;
};

#ifndef _WIN32
// Fault: `convert /dev/stdin` wrote its outputs into /dev. A pipe, a
// device or a FIFO has no folder of its own to write beside.
TEST_F(CliOutputs, PackageThatIsNotARegularFileNeedsAnOutputFolder) {
  ASSERT_EQ(::mkfifo((dir_ / "f.001").c_str(), 0600), 0);
  for (const char* command : {"convert", "unpack"}) {
    for (const char* package : {"f.001", "/dev/null"}) {
      const std::string arguments = std::string(command) + " a.001 " + package;
      const CliRun run = RunCli(dir_, arguments);
      EXPECT_EQ(run.status, 64) << arguments;
      EXPECT_EQ(run.err, std::string("changetocon: ") + package +
                             " is not a regular file, so it has no folder to write beside; give -o DIR\n"
                             "Try 'changetocon --help'.\n")
          << arguments;
      EXPECT_EQ(run.out, "") << arguments;
      EXPECT_FALSE(fs::exists(dir_ / "a.set")) << arguments << ": written before the refusal";
    }
  }
  // "/dev/stdin" with a file redirected to it is a regular file, in /dev.
  const CliRun redirected = RunCli(dir_, "convert /dev/stdin < a.001");
  EXPECT_EQ(redirected.status, 64) << redirected.err;
  EXPECT_EQ(redirected.err,
            "changetocon: /dev/stdin is in a system folder, which is no place for outputs; give -o DIR\n"
            "Try 'changetocon --help'.\n");
  EXPECT_EQ(::access("/dev/stdin.set", F_OK), -1) << "written into /dev";
  const CliRun redirectedOut = RunCli(dir_, "convert -q -o out /dev/stdin < a.001");
  EXPECT_EQ(redirectedOut.status, 0) << redirectedOut.err;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "stdin.set"));
  // With -o it is read like any package (here: empty).
  const CliRun run = RunCli(dir_, "convert -o out /dev/null");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("changetocon: /dev/null: not a package -- the file is empty"), std::string::npos) << run.err;
}
#endif

// Fault: an -o folder that did not exist failed every package, once each.
TEST_F(CliOutputs, MissingOutputFolderIsMadeWithItsParents) {
  for (const char* command : {"convert -q -o new/deeper a.001 b.001", "unpack -q -o new/deeper a.001"}) {
    const CliRun run = RunCli(dir_, command);
    EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
    EXPECT_EQ(run.err, "") << command;
  }
  EXPECT_EQ(testing::ReadFile(dir_ / "new" / "deeper" / "b.set"), ToBytes("b.001"));
  EXPECT_TRUE(fs::exists(dir_ / "new" / "deeper" / "KnitCA1.tar"));
}

TEST_F(CliOutputs, OutputFolderThatCannotBeOneFailsOnce) {
  testing::WriteFile(dir_ / "file", ToBytes("x"));
  struct Case {
    std::string arguments;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"convert -o file a.001 b.001", 64, "changetocon: -o file: not a folder\nTry 'changetocon --help'.\n"},
      {"unpack -o file a.001 b.001", 64, "changetocon: -o file: not a folder\nTry 'changetocon --help'.\n"},
      {"convert -o file/sub a.001 b.001", 2, "changetocon: file/sub: cannot create the folder: "},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.arguments << "\n" << run.err;
    EXPECT_EQ(Count(run.err, "changetocon: "), 1u) << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.arguments;
  }
}

#ifndef _WIN32
// Fault: an -o folder that could not be looked at (a name too long, a loop
// of links, a file on the way, no permission) aborted the program with an
// uncaught filesystem_error (exit 134, nothing on stdout even with --json),
// and an -o that failed half-way left the parents it had made.
TEST_F(CliOutputs, OutputFolderThatCannotBeLookedAtFailsWithoutAborting) {
  testing::WriteFile(dir_ / "file", ToBytes("x"));
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  fs::create_symlink("nowhere", dir_ / "dangling");
  const std::string longPart(300, 'n');
  std::string longPath;
  for (int i = 0; i < 25; ++i) longPath += (i ? "/" : "") + std::string(200, 'd');
  struct Case {
    std::string folder;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"file/sub", "Not a directory"},
      {"loop-a", "Too many levels of symbolic links"},
      {"loop-a/sub", "Too many levels of symbolic links"},
      {longPart, "File name too long"},
      {"new/deeper/" + longPart, "File name too long"},  // new/ and new/deeper/ made, then removed
      {longPath, "File name too long"},
      {"new/../dangling/sub", "File exists"},  // new/ made, then removed
  };
  if (::geteuid() != 0) {  // permissions do not stop root
    fs::create_directory(dir_ / "locked");
    fs::permissions(dir_ / "locked", fs::perms::none);
    cases.push_back({"locked/sub", "Permission denied"});
  }
  for (const Case& c : cases) {
    for (const char* command : {"convert -q -o ", "convert -j 2 -o ", "unpack -o "}) {
      const std::string arguments = command + c.folder + " a.001 b.001";
      const CliRun run = RunCli(dir_, arguments);
      EXPECT_EQ(run.status, 2) << arguments;
      EXPECT_EQ(run.err, "changetocon: " + c.folder + ": cannot create the folder: " + c.reason + "\n") << arguments;
      EXPECT_EQ(run.out, "") << arguments;
      EXPECT_FALSE(fs::exists(dir_ / "new")) << arguments << ": a folder made on the way was left";
    }
  }
  std::error_code ignored;
  fs::permissions(dir_ / "locked", fs::perms::owner_all, ignored);  // for the clean-up
}
#endif

// Fault: with -r -o DIR two packages of one name in different subfolders
// wrote the same outputs, the second silently replacing the first's, even
// with --json.
TEST_F(CliOutputs, SameNameInSubfoldersIntoOneFolderIsRefusedBeforeWriting) {
#ifdef _WIN32
  const std::string kOne = "one\\x.001", kTwo = "two\\x.001";
#else
  const std::string kOne = "one/x.001", kTwo = "two/x.001";
#endif
  for (const char* arguments : {"convert -r -o out .", "convert --json -r -o out .", "convert -o out one two"}) {
    const CliRun run = RunCli(dir_, arguments);
    EXPECT_EQ(run.status, 64) << arguments;
    // Paths are shown with the system's separator.
    EXPECT_NE(run.err.find(kOne + " and "), std::string::npos) << arguments << "\n" << run.err;
    EXPECT_NE(run.err.find(kTwo + " would write the same files; nothing written"), std::string::npos)
        << arguments << "\n" << run.err;
    EXPECT_EQ(run.out, "") << arguments;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "a.set")) << arguments << ": written before the refusal";
  }
  // Beside themselves they write different files.
  EXPECT_EQ(RunCli(dir_, "convert -q -r one two").status, 0);
  EXPECT_EQ(testing::ReadFile(dir_ / "two" / "x.set"), ToBytes("two/x.001"));
}

// Packages named one by one are converted as asked, but the replaced
// result is named.
TEST_F(CliOutputs, NamedPackagesWritingTheSameFilesAreNamed) {
  const CliRun run = RunCli(dir_, "convert -j 2 -o out one/x.001 two/x.001 one/x.001");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "changetocon: two/x.001: warning: writes the same files as one/x.001, and replaces them\n"
            "changetocon: one/x.001: warning: writes the same files as two/x.001, and replaces them\n");
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "x.set"), ToBytes("one/x.001"));
  // The same package twice loses nothing: no word.
  EXPECT_EQ(RunCli(dir_, "convert -q -o out a.001 ./a.001").err, "");
}

// Fault: every package holds KNIT_DUMU_PARA.p, KNIT_SPEED_PARA.p and
// KnitCA1.tar, so `unpack -o DIR` of several packages left only the last
// one's members, exit 0. Several packages into one folder go into
// subfolders named after them; one package keeps the folder itself.
TEST_F(CliOutputs, UnpackOfSeveralPackagesIntoOneFolderGivesEachASubfolder) {
  testing::WriteFile(dir_ / "pattern", testing::BuildPackage({{"m.SET", ToBytes("pattern")}}));
  struct Case {
    std::string arguments;
    std::vector<std::pair<std::string, std::string>> files;  // file, the package whose member it holds
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"unpack -q -o out a.001 b.001", {{"out/a/m.SET", "a.001"}, {"out/b/m.SET", "b.001"}}, {"out/m.SET", "out/KnitCA1.tar"}},
      {"unpack -q a.001 b.001", {{"a/m.SET", "a.001"}, {"b/m.SET", "b.001"}}, {"m.SET"}},
      {"unpack -q -r -o out one a.001", {{"out/x/m.SET", "one/x.001"}, {"out/a/m.SET", "a.001"}}, {}},
      // A name without '.' is its own subfolder, but not beside itself.
      {"unpack -q -o out pattern a.001", {{"out/pattern/m.SET", "pattern"}, {"out/a/m.SET", "a.001"}}, {}},
      {"unpack -q pattern a.001", {{"pattern.d/m.SET", "pattern"}, {"a/m.SET", "a.001"}}, {}},
      // One package into a folder keeps today's layout, as does one package named twice.
      {"unpack -q -o out a.001", {{"out/m.SET", "a.001"}}, {"out/a"}},
      {"unpack -q -o out a.001 ./a.001", {{"out/m.SET", "a.001"}}, {"out/a"}},
      {"unpack -q one/x.001 two/x.001", {{"one/m.SET", "one/x.001"}, {"two/m.SET", "two/x.001"}}, {"one/x"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "out");
    for (const char* made : {"a", "b", "pattern.d", "m.SET", "KnitCA1.tar", "one/m.SET", "two/m.SET"})
      fs::remove_all(dir_ / made);
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.err, "") << c.arguments;
    for (const auto& [file, package] : c.files) {
      EXPECT_EQ(testing::ReadFile(dir_ / file), ToBytes(package)) << c.arguments << ": " << file;
      EXPECT_TRUE(fs::exists((dir_ / file).parent_path() / "KnitCA1.tar")) << c.arguments << ": " << file;
    }
    for (const std::string& file : c.absent) EXPECT_FALSE(fs::exists(dir_ / file)) << c.arguments << ": " << file;
  }
  // The lines name the files where they went.
  EXPECT_EQ(RunCli(dir_, "unpack -o out a.001 b.001").out,
            Native("a.001: wrote out/a/m.SET out/a/KnitCA1.tar\nb.001: wrote out/b/m.SET out/b/KnitCA1.tar\n"));
}

// Two packages whose subfolders would be one (one name in two folders, or
// x.001 and x.002) would mix their members: refused before anything is written.
TEST_F(CliOutputs, UnpackOfTwoPackagesIntoOneSubfolderIsRefusedBeforeWriting) {
  testing::WriteFile(dir_ / "a.002", testing::BuildPackage({{"m.SET", ToBytes("a.002")}}));
  struct Case {
    std::string arguments;
    std::string earlier, later, folder;  // packages as given or found, the folder as the system spells it
  };
  const Case cases[] = {
      {"unpack -o out one/x.001 two/x.001", "one/x.001", "two/x.001", Native("out/x")},
      {"unpack -r -o out .", Native("./one/x.001"), Native("./two/x.001"), Native("out/x")},
      {"unpack a.001 b.001 a.002", "a.001", "a.002", "a"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(run.status, 64) << c.arguments;
    EXPECT_EQ(run.err, "changetocon: " + c.earlier + " and " + c.later + " would unpack into the same folder " +
                           c.folder + "; nothing written (unpack them into different folders)\n"
                           "Try 'changetocon --help'.\n")
        << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
    for (const char* made : {"out", "a", "b"}) EXPECT_FALSE(fs::exists(dir_ / made)) << c.arguments << ": " << made;
  }
}

// A subfolder the command made for a package that then failed is taken back;
// one in the way that is a link or a file is never written through.
TEST_F(CliOutputs, UnpackSubfolderIsRemovedAfterAFailureAndNeverALink) {
  {
    const CliRun run = RunCli(dir_, "unpack -q -o out bad.001 a.001");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "bad"));
    EXPECT_EQ(testing::ReadFile(dir_ / "out" / "a" / "m.SET"), ToBytes("a.001"));
  }
  // A folder that was there stays, even when the failure leaves it empty.
  fs::create_directories(dir_ / "out2" / "bad");
  EXPECT_EQ(RunCli(dir_, "unpack -q -o out2 bad.001 a.001").status, 2);
  EXPECT_TRUE(fs::is_directory(dir_ / "out2" / "bad"));
#ifndef _WIN32
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directories(dir_ / "out3");
  fs::create_directory_symlink("../elsewhere", dir_ / "out3" / "a");
  testing::WriteFile(dir_ / "out3" / "b", ToBytes("a file"));
  const CliRun run = RunCli(dir_, "unpack -q -o out3 a.001 b.001");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "changetocon: a.001: cannot unpack into out3/a: it is a link; unpack never writes through links\n"
            "changetocon: b.001: cannot unpack into out3/b: not a folder\n"
            "changetocon: 2 of 2 packages failed\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
  EXPECT_EQ(testing::ReadFile(dir_ / "out3" / "b"), ToBytes("a file"));
#endif
}

// A batch with failures ends with one line that counts them; one package,
// or --json, which counts them itself, has none.
TEST_F(CliOutputs, BatchWithFailuresEndsWithOneSummaryLine) {
  struct Case {
    std::string arguments;
    std::string lastLine;  // empty: no summary
  };
  const Case cases[] = {
      {"convert -q a.001 bad.001 missing.001 b.001", "changetocon: 2 of 4 packages failed\n"},
      {"convert -q -j 2 a.001 bad.001 b.001", "changetocon: 1 of 3 packages failed\n"},
      {"unpack -q -o out bad.001 a.001", "changetocon: 1 of 2 packages failed\n"},
      {"convert -q bad.001", ""},
      {"convert -q --json a.001 bad.001", ""},
      {"convert -q a.001 b.001", ""},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(Count(run.err, " packages failed"), c.lastLine.empty() ? 0u : 1u) << c.arguments << "\n" << run.err;
    if (!c.lastLine.empty()) {
      EXPECT_TRUE(run.err.ends_with(c.lastLine)) << c.arguments << "\n" << run.err;
    }
  }
}

}  // namespace
}  // namespace changetocon
