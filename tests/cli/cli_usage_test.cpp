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
    int examples;  // lines of examples
  };
  const Case cases[] = {
      {"--help", {"Usage: changetocon", "convert", "unpack", "list"}, 2},
      {"convert --help",
       {"Usage: changetocon convert", "-o,--output-dir DIR", "-j,--jobs N", "--image-limit SIZE", "--json",
        "-r,--recursive"},
       3},
      {"unpack --help", {"-o,--output-dir DIR", "--image-limit SIZE"}, 2},
      {"list --help", {"--json", "--image-limit SIZE"}, 2},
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
    EXPECT_EQ(exampleLines, c.examples) << c.arguments;
  }
}

// Columns of a line of ASCII or UTF-8 text: its code points (the help is ASCII).
std::size_t Columns(const std::string& line) {
  std::size_t columns = 0;
  for (char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

// CLI11 wrote each option's description on one line, the longest 118
// columns wide: an 80-column terminal broke them in mid-word.
TEST_F(CliUsage, HelpLinesFitEightyColumns) {
  for (const char* arguments : {"--help", "-h", "convert --help", "unpack --help", "list --help", "list -h"}) {
    const CliRun run = RunCli(dir_, arguments);
    ASSERT_EQ(run.status, 0) << arguments;
    std::istringstream lines(run.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      EXPECT_LE(Columns(line), 80u) << arguments << ": " << line;
    }
    EXPECT_GT(count, 15) << arguments;
    // Wrapped, the descriptions still say all they said.
    if (std::string(arguments) == "convert --help") {
      EXPECT_NE(run.out.find("fail a package whose archive is larger than SIZE bytes"), std::string::npos) << run.out;
      // A wrapped description goes on under its first line.
      EXPECT_NE(run.out.find("SIZE bytes\n                          (K, M, G: 1024-based; default 1G)\n"),
                std::string::npos)
          << run.out;
    }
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

// -q and -v were taken by list and changed nothing. -q gives the names
// alone, as tar -t does; -v adds where each member's header is.
TEST_F(CliUsage, ListQuietGivesNamesAndVerboseGivesHeaderOffsets) {
  testing::WriteFile(dir_ / "mixed.001",
                     testing::BuildPackage({{"a.SET", ToBytes("s")},
                                            {"long/member/name.ppp", testing::Bytes(256)},
                                            {"my notes.txt", testing::Bytes(12345)}}));
  const CliRun quiet = RunCli(dir_, "list -q mixed.001");
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "a.SET\nlong/member/name.ppp\n'my notes.txt'\n");
  EXPECT_EQ(quiet.err, "");
  // Several packages are headed as ls heads several folders.
  const CliRun two = RunCli(dir_, "list --quiet good.001 mixed.001");
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.out, "good.001:\na.SET\n\nmixed.001:\na.SET\nlong/member/name.ppp\n'my notes.txt'\n");
  // Headers are 512 bytes, and so is each member's data rounded up.
  const CliRun verbose = RunCli(dir_, "list -v mixed.001");
  EXPECT_EQ(verbose.status, 0) << verbose.err;
  EXPECT_EQ(verbose.out,
            "mixed.001:\n"
            "  a.SET                     1  at    0  settings -> mixed.set\n"
            "  long/member/name.ppp    256  at 1024  ppp -> mixed.ppp\n"
            "  'my notes.txt'        12345  at 2048  ignored\n"
            "mixed.001: 0 rows, 0 rows with yarn carriers, 0 parameter records, 0 control records, no .dst\n");
  EXPECT_EQ(verbose.err, "");
  // A package that cannot be read says so, whatever the form.
  const CliRun missing = RunCli(dir_, "list -q missing.001");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("changetocon: missing.001: cannot open"), std::string::npos) << missing.err;
  EXPECT_EQ(RunCli(dir_, "list -q -v mixed.001").status, 64);
}

// "wrote 我的 花型/毛衣 前片 01.con" could not be split by a script: a name
// with a space or a quote is quoted on every line that names it, as ls does.
TEST_F(CliUsage, NamesWithSpacesAndQuotesAreQuotedOnEveryLine) {
  // The Chinese name is found in a folder: cmd passes a command line in the
  // ANSI code page, which has no Chinese.
  fs::create_directory(dir_ / "pk");
  testing::WriteFile(dir_ / "pk" / fs::path(u8"我的 花型.001"), testing::BuildPackage({{"前片 01.SET", ToBytes("s")}}));
  testing::WriteFile(dir_ / "it's.001", testing::BuildPackage({{"a.SET", ToBytes("s")}}));
  testing::WriteFile(dir_ / "   .001", testing::BuildPackage({{"a.SET", ToBytes("s")}}));
#ifdef _WIN32
  const std::string folder = "pk\\";
#else
  const std::string folder = "pk/";
#endif
  const CliRun run = RunCli(dir_, "convert pk \"it's.001\" \"   .001\" \"no such.001\"");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out,
            "'" + folder + "我的 花型.001': wrote '" + folder + "我的 花型.set'\n"
            "\"it's.001\": wrote \"it's.set\"\n"
            "'   .001': wrote '   .set'\n");
  EXPECT_NE(run.err.find("changetocon: 'no such.001': cannot open"), std::string::npos) << run.err;
  const CliRun list = RunCli(dir_, "list pk");
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out.substr(0, list.out.find("0 rows")),
            "'" + folder + "我的 花型.001':\n"
            "  '前片 01.SET'  1  settings -> '我的 花型.set'\n"
            "'" + folder + "我的 花型.001': ");
  // The form for scripts keeps names as they are.
  const CliRun json = RunCli(dir_, "list --json \"it's.001\"");
  EXPECT_NE(json.out.find("\"package\": \"it's.001\""), std::string::npos) << json.out;
}

TEST_F(CliUsage, ListShowsControlCharactersInNamesEscaped) {
  testing::WriteFile(dir_ / "odd.001", testing::BuildPackage({{"clear\x1b[2J\rname.SET", ToBytes("s")}}));
  const CliRun run = RunCli(dir_, "list odd.001");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  $'clear\\x1b[2J\\x0dname.SET'  1  settings -> odd.set\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace changetocon
