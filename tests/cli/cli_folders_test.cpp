// Packages as users give them: a folder stands for the .001 files in it
// (sorted by name; -r takes subfolders), on Windows "*" and "?" are
// expanded by the tool, and "/x/y.001" is a path, not an option.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/CliRunner.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::RunCli;
using testing::TempDir;
using testing::ToBytes;

class CliFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("CHANGETOCON_CLI") == nullptr) GTEST_SKIP() << "CHANGETOCON_CLI not set";
    fs::create_directories(dir_ / "pk" / "sub");
    fs::create_directories(dir_ / "empty");
    // Written out of order, so that the order printed is the tool's.
    for (const char* name : {"pk/b.001", "pk/a.001", "pk/sub/c.001", "pk/c.txt.001.bak"})
      testing::WriteFile(dir_ / name, testing::BuildPackage({{"m.SET", ToBytes(name)}}));
    testing::WriteFile(dir_ / "pk" / "notes.txt", ToBytes("not a package"));
    fs::create_directories(dir_ / "pk" / "folder.001");  // a folder is not a package
  }
  // The packages reported on stdout, in order, as "folder/name" whatever the separator.
  static std::vector<std::string> Converted(const CliRun& run) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < run.out.size()) {
      const std::size_t end = run.out.find('\n', start);
      std::string line = run.out.substr(start, end - start);
      start = end == std::string::npos ? run.out.size() : end + 1;
      line = line.substr(0, line.find(':'));
      for (char& c : line)
        if (c == '\\') c = '/';
      names.push_back(line);
    }
    return names;
  }
  TempDir dir_;
};

TEST_F(CliFolders, FolderMeansThePackagesDirectlyInItSortedByName) {
  const CliRun run = RunCli(dir_, "convert pk");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Converted(run), (std::vector<std::string>{"pk/a.001", "pk/b.001"}));
  EXPECT_TRUE(fs::exists(dir_ / "pk" / "a.set"));
  EXPECT_TRUE(fs::exists(dir_ / "pk" / "b.set"));
  EXPECT_FALSE(fs::exists(dir_ / "pk" / "sub" / "c.set"));
}

TEST_F(CliFolders, RecursiveTakesSubfoldersToo) {
  const CliRun run = RunCli(dir_, "convert -r pk");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Converted(run), (std::vector<std::string>{"pk/a.001", "pk/b.001", "pk/sub/c.001"}));
  EXPECT_TRUE(fs::exists(dir_ / "pk" / "sub" / "c.set"));
}

TEST_F(CliFolders, FoldersAndFilesMixInTheOrderGiven) {
  const CliRun run = RunCli(dir_, "list pk/sub pk/b.001 empty");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::size_t c = run.out.find("c.001:"), b = run.out.find("b.001:");
  ASSERT_NE(c, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(c, b);
  EXPECT_EQ(run.out.find("a.001"), std::string::npos);
  // A folder without a package is worth a word, not a failure.
  EXPECT_NE(run.err.find("changetocon: empty: warning: no package (.001) in this folder"), std::string::npos)
      << run.err;
}

TEST_F(CliFolders, OutputDirectoryTakesEveryPackageOfAFolder) {
  fs::create_directory(dir_ / "out");
  ASSERT_EQ(RunCli(dir_, "convert -q -o out pk").status, 0);
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "a.set"), ToBytes("pk/a.001"));
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "b.set"), ToBytes("pk/b.001"));
}

// "/data/x.001" once was taken for an option on Windows ("/data"): it is a
// package that cannot be opened, as on Linux. (Wine reads such a path as a
// path of the Linux host, so the test names none that exists.)
TEST_F(CliFolders, PathStartingWithSlashIsAPath) {
  struct Case {
    std::string arguments;
    std::string error;
  };
  const Case cases[] = {
      {"convert /no-such-folder/x.001", "changetocon: /no-such-folder/x.001: cannot open"},
      {"list /o", "changetocon: /o: cannot open"},
      {"unpack /help", "changetocon: /help: cannot open"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.err.substr(0, c.error.size()), c.error) << c.arguments;
  }
}

#ifdef _WIN32
// cmd.exe hands "*.001" over as it is; the tool expands it.
TEST_F(CliFolders, WindowsExpandsWildcardsItself) {
  struct Case {
    std::string arguments;
    int status;
    std::vector<std::string> converted;
  };
  const Case cases[] = {
      {"convert pk\\*.001", 0, {"pk/a.001", "pk/b.001"}},
      {"convert pk/?.001", 0, {"pk/a.001", "pk/b.001"}},
      {"convert pk\\B*.001", 0, {"pk/b.001"}},  // names compared without case, as Windows does
      {"convert pk\\*.001 pk\\sub\\*", 0, {"pk/a.001", "pk/b.001", "pk/sub/c.001"}},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
    EXPECT_EQ(Converted(run), c.converted) << c.arguments << "\n" << run.out;
  }
  // No match: the name stays as given and fails to open, quoted for its
  // star as every name with a shell character is.
  const CliRun none = RunCli(dir_, "convert pk\\z*.001");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("changetocon: 'pk\\z*.001': cannot open"), std::string::npos) << none.err;
}
#endif

}  // namespace
}  // namespace changetocon
