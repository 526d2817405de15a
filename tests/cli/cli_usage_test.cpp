// The command line's conventions: help with value names, exit codes and
// examples; usage errors as "changetocon: what is wrong" and a hint, with
// status 64; sizes; options given twice; what goes to stdout and stderr.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/CliRunner.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::RunCli;
using testing::TempDir;
using testing::ToBytes;

constexpr const char* kHint = "Try 'changetocon --help'.\n";

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class CliUsage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("CHANGETOCON_CLI") == nullptr) GTEST_SKIP() << "CHANGETOCON_CLI not set";
    testing::WriteFile(dir_ / "good.001", testing::BuildPackage({{"a.SET", ToBytes("settings")}}));
  }
  TempDir dir_;
};

TEST_F(CliUsage, UsageErrorsSayWhatIsWrongAndExit64) {
  struct Case {
    std::string arguments;
    std::string firstLine;  // the whole first line of stderr
  };
  const Case cases[] = {
      {"", "changetocon: a command is required: convert, unpack or list"},
      {"bogus good.001", "changetocon: 'bogus' is not a command: convert, unpack or list"},
      {"-V", "changetocon: unknown option '-V'; a command comes first: convert, unpack or list"},
      {"convert", "changetocon: PACKAGE is required"},
      {"convert --no-such-flag good.001",
       "changetocon: unknown option '--no-such-flag'; a package whose name starts with '-' goes after '--': "
       "changetocon convert -- --no-such-flag"},
      {"convert -x.001",
       "changetocon: unknown option '-x.001'; a package whose name starts with '-' goes after '--': changetocon "
       "convert -- -x.001"},
      {"list -rq -x.001 good.001",
       "changetocon: unknown option '-x.001'; a package whose name starts with '-' goes after '--': changetocon "
       "list -- -x.001"},
      {"convert -v -q good.001", "changetocon: --verbose and --quiet exclude each other"},
      // A negative limit once wrapped around and turned the guard off.
      {"convert --image-limit -1 good.001",
       "changetocon: --image-limit: '-1' is not a size (a number of bytes, or with K, M or G: 512M)"},
      {"list --image-limit 12X good.001",
       "changetocon: --image-limit: '12X' is not a size (a number of bytes, or with K, M or G: 512M)"},
      {"list --image-limit 18446744073709551616 good.001",
       "changetocon: --image-limit: '18446744073709551616' is not a size (a number of bytes, or with K, M or G: "
       "512M)"},
      {"list --image-limit 17179869184G good.001",
       "changetocon: --image-limit: '17179869184G' is not a size (a number of bytes, or with K, M or G: 512M)"},
      {"convert -j 0 good.001", "changetocon: --jobs: '0' is not a number of packages from 1 to 1024"},
      {"convert -j many good.001", "changetocon: --jobs: 'many' is not a number of packages from 1 to 1024"},
      {"convert -j 1025 good.001", "changetocon: --jobs: '1025' is not a number of packages from 1 to 1024"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(run.status, 64) << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.arguments;
    EXPECT_TRUE(StartsWith(run.err, "changetocon: ")) << c.arguments << "\n" << run.err;
    if (!c.firstLine.empty()) {
      EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine) << c.arguments;
    }
    EXPECT_TRUE(EndsWith(run.err, kHint)) << c.arguments << "\n" << run.err;
  }
  // Alone, the program shows how it is used.
  EXPECT_NE(RunCli(dir_, "").err.find("Usage: changetocon convert [OPTION]... PACKAGE..."), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "good.set"));
}

TEST_F(CliUsage, HelpNamesValuesAndEndsWithExitCodesAndExamples) {
  struct Case {
    std::string arguments;
    std::vector<std::string> has;
  };
  const Case cases[] = {
      {"--help", {"Usage: changetocon", "convert", "unpack", "list"}},
      {"convert --help",
       {"Usage: changetocon convert", "-o,--output-dir DIR", "-j,--jobs N", "--image-limit SIZE", "--json",
        "-r,--recursive"}},
      {"unpack --help", {"-o,--output-dir DIR", "--image-limit SIZE"}},
      {"list --help", {"--json", "--image-limit SIZE"}},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments;
    EXPECT_EQ(run.err, "") << c.arguments;
    for (const std::string& text : c.has) EXPECT_NE(run.out.find(text), std::string::npos) << c.arguments << ": " << text;
    // CLI11's own type labels say nothing to a user.
    for (const char* label : {"TEXT", "UINT", "[b, kb"}) EXPECT_EQ(run.out.find(label), std::string::npos) << c.arguments;
    const std::size_t exitStatus = run.out.find("Exit status:");
    const std::size_t examples = run.out.find("Examples:");
    ASSERT_NE(exitStatus, std::string::npos) << c.arguments;
    ASSERT_NE(examples, std::string::npos) << c.arguments;
    EXPECT_LT(exitStatus, examples);
    for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  64 "})
      EXPECT_NE(run.out.find(code, exitStatus), std::string::npos) << c.arguments << ": " << code;
    std::istringstream lines(run.out.substr(examples));
    std::string line;
    int exampleLines = 0;
    while (std::getline(lines, line)) exampleLines += StartsWith(line, "  changetocon ");
    EXPECT_EQ(exampleLines, 2) << c.arguments;
  }
}

TEST_F(CliUsage, SizesTakeSuffixes) {
  // 1K is 1024 bytes: the 2048-byte archive is over it, not over 2K.
  const CliRun small = RunCli(dir_, "list --image-limit 1K good.001");
  EXPECT_EQ(small.status, 2);
  EXPECT_NE(small.err.find("larger than the limit of 1024 bytes"), std::string::npos) << small.err;
  const CliRun lower = RunCli(dir_, "list --image-limit 1k good.001");
  EXPECT_NE(lower.err.find("larger than the limit of 1024 bytes"), std::string::npos) << lower.err;
  const CliRun one = RunCli(dir_, "list --image-limit 1 good.001");
  EXPECT_NE(one.err.find("larger than the limit of 1 byte"), std::string::npos) << one.err;
  EXPECT_EQ(one.err.find("1 bytes"), std::string::npos) << one.err;
  EXPECT_EQ(RunCli(dir_, "list --image-limit 2KiB good.001").status, 0);  // the archive is 2048 bytes
  EXPECT_EQ(RunCli(dir_, "list --image-limit 1M good.001").status, 0);
  EXPECT_EQ(RunCli(dir_, "list --image-limit 1G good.001").status, 0);
}

TEST_F(CliUsage, OutputDirectoryGivenTwiceTakesTheLast) {
  fs::create_directory(dir_ / "first");
  fs::create_directory(dir_ / "second");
  const CliRun run = RunCli(dir_, "convert -o first --output-dir second good.001");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir_ / "second" / "good.set"));
  EXPECT_FALSE(fs::exists(dir_ / "first" / "good.set"));
}

TEST_F(CliUsage, VerboseLinesGoToStderrResultsToStdout) {
  const CliRun run = RunCli(dir_, "convert -v good.001");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "good.001: wrote good.set\n");
  EXPECT_NE(run.err.find("good.001: Start\ngood.001: inti\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("good.001: 0 rows"), std::string::npos) << run.err;
}

TEST_F(CliUsage, ListAlignsItsColumns) {
  testing::WriteFile(dir_ / "mixed.001",
                     testing::BuildPackage({{"a.SET", ToBytes("s")},
                                            {"long/member/name.ppp", testing::Bytes(256)},
                                            {"notes.txt", testing::Bytes(12345)}}));
  const CliRun run = RunCli(dir_, "list mixed.001");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  a.SET                     1  settings -> mixed.set\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  long/member/name.ppp    256  ppp -> mixed.ppp\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  notes.txt             12345  ignored\n"), std::string::npos) << run.out;
}

TEST_F(CliUsage, ListShowsControlCharactersInNamesEscaped) {
  testing::WriteFile(dir_ / "odd.001", testing::BuildPackage({{"clear\x1b[2J\rname.SET", ToBytes("s")}}));
  const CliRun run = RunCli(dir_, "list odd.001");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  clear\\x1b[2J\\x0dname.SET  1  settings -> odd.set\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace changetocon
