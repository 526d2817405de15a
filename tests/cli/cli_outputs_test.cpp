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

TEST_F(CliOutputs, UnpackNamesAFileThatALaterPackageReplaces) {
  const CliRun run = RunCli(dir_, "unpack -q -o out a.001 b.001");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("KnitCA1.tar replaces the one written for a.001\n"),
            std::string::npos)
      << run.err;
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
