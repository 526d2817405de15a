// The command line's rough edges: "-" for the standard input, advice for a
// mistyped option or one of another command, an option without its value,
// each command's own examples, and -v on a package that did not convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include "tests/support/CliRunner.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::CliRun;
using testing::RunCli;
using testing::TempDir;
using testing::ToBytes;

constexpr const char* kHint = "Try 'changetocon --help'.\n";

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Bytes that a text-mode stream would change: "\r\n" read as "\n", 0x1A
// read as the end of the file on Windows.
Bytes Noise(std::size_t size) {
  Bytes bytes(size);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  // Incompressible, the member is stored as it is: these bytes reach the package.
  for (std::size_t at = 0; at + 3 <= size; at += 4096) {
    bytes[at] = 0x0D;
    bytes[at + 1] = 0x0A;
    bytes[at + 2] = 0x1A;
  }
  return bytes;
}

bool Holds(const Bytes& bytes, std::initializer_list<std::uint8_t> part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

class CliArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("CHANGETOCON_CLI") == nullptr) GTEST_SKIP() << "CHANGETOCON_CLI not set";
    package_ = testing::BuildPackage({{"a.SET", ToBytes("settings")}, {"a.ppp", Noise(64 * 1024)}});
    testing::WriteFile(dir_ / "good.001", package_);
  }
  TempDir dir_;
  Bytes package_;
};

// "--outdir" was told that a package whose name starts with '-' goes after
// "--": the user had mistyped an option, and is told which.
TEST_F(CliArguments, MistypedOptionsGetTheOptionMeant) {
  struct Case {
    std::string arguments;
    std::string firstLine;
  };
  const Case cases[] = {
      {"convert --outdir x good.001", "changetocon: unknown option '--outdir'; did you mean --output-dir?"},
      {"convert --outdir=x good.001", "changetocon: unknown option '--outdir'; did you mean --output-dir?"},
      {"unpack --output good.001", "changetocon: unknown option '--output'; did you mean --output-dir?"},
      {"convert --no-stich good.001", "changetocon: unknown option '--no-stich'; did you mean --no-stitch?"},
      {"convert --nospeed good.001", "changetocon: unknown option '--nospeed'; did you mean --no-speed?"},
      {"list --jsno good.001", "changetocon: unknown option '--jsno'; did you mean --json?"},
      {"convert --verbos good.001", "changetocon: unknown option '--verbos'; did you mean --verbose?"},
      {"unpack --quite good.001", "changetocon: unknown option '--quite'; did you mean --quiet?"},
      {"list --recursiv good.001", "changetocon: unknown option '--recursiv'; did you mean --recursive?"},
      {"convert --sync good.001", "changetocon: unknown option '--sync'; did you mean --synchronous?"},
      {"list --imagelimit 1M good.001", "changetocon: unknown option '--imagelimit'; did you mean --image-limit?"},
      {"convert --jbos 2 good.001", "changetocon: unknown option '--jbos'; did you mean --jobs?"},
      {"convert -O x good.001", "changetocon: unknown option '-O'; did you mean -o?"},
      {"list -R good.001", "changetocon: unknown option '-R'; did you mean -r?"},
      // Nothing close, or two as close: no guess, the old advice.
      {"convert --no-s good.001",
       "changetocon: unknown option '--no-s'; a package whose name starts with '-' goes after '--': changetocon "
       "convert -- --no-s"},
      {"convert --x.001",
       "changetocon: unknown option '--x.001'; a package whose name starts with '-' goes after '--': changetocon "
       "convert -- --x.001"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(run.status, 64) << c.arguments << "\n" << run.err;
    EXPECT_EQ(FirstLine(run.err), c.firstLine) << c.arguments;
    EXPECT_TRUE(run.err.ends_with(kHint)) << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.arguments;
  }
  EXPECT_FALSE(fs::exists(dir_ / "good.set"));
}

// "list -j 4" was told about package names starting with '-'; -j is convert's.
TEST_F(CliArguments, AnOptionOfAnotherCommandNamesItsCommand) {
  struct Case {
    std::string arguments;
    std::string firstLine;
  };
  const Case cases[] = {
      {"list -j 4 good.001", "changetocon: unknown option '-j'; -j belongs to convert, not to list"},
      {"unpack --jobs=2 good.001", "changetocon: unknown option '--jobs'; --jobs belongs to convert, not to unpack"},
      {"unpack --no-stitch good.001", "changetocon: unknown option '--no-stitch'; --no-stitch belongs to convert, not to unpack"},
      {"list --no-speed good.001", "changetocon: unknown option '--no-speed'; --no-speed belongs to convert, not to list"},
      {"list -o x good.001", "changetocon: unknown option '-o'; -o belongs to convert and unpack, not to list"},
      {"list --synchronous good.001",
       "changetocon: unknown option '--synchronous'; --synchronous belongs to convert and unpack, not to list"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(run.status, 64) << c.arguments << "\n" << run.err;
    EXPECT_EQ(FirstLine(run.err), c.firstLine) << c.arguments;
    EXPECT_TRUE(run.err.ends_with(kHint)) << c.arguments;
  }
}

// "-o" last was "--output-dir: 1 required DIR missing", the parser's words.
TEST_F(CliArguments, AnOptionWithoutItsValueSaysWhatItNeeds) {
  struct Case {
    std::string arguments;
    std::string firstLine;
  };
  const Case cases[] = {
      {"convert good.001 -o", "changetocon: -o needs a folder after it: -o DIR"},
      {"convert -o", "changetocon: -o needs a folder after it: -o DIR"},
      {"unpack good.001 --output-dir", "changetocon: --output-dir needs a folder after it: --output-dir DIR"},
      {"unpack good.001 -qo", "changetocon: -o needs a folder after it: -o DIR"},
      {"convert good.001 -j", "changetocon: -j needs a number after it: -j N"},
      {"list good.001 --image-limit", "changetocon: --image-limit needs a size after it: --image-limit SIZE"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(run.status, 64) << c.arguments << "\n" << run.err;
    EXPECT_EQ(FirstLine(run.err), c.firstLine) << c.arguments;
    EXPECT_EQ(run.err.find("required"), std::string::npos) << c.arguments << "\n" << run.err;
  }
  // As getopt does, the option takes the next argument whatever it is.
  const CliRun taken = RunCli(dir_, "convert -q -o --json good.001");
  EXPECT_EQ(taken.status, 0) << taken.err;
  EXPECT_TRUE(fs::exists(dir_ / "--json" / "good.set"));
}

// "unpack --help" ended with examples of convert and list.
TEST_F(CliArguments, EachCommandsHelpShowsItsOwnExamples) {
  for (const std::string command : {"convert", "unpack", "list"}) {
    const CliRun run = RunCli(dir_, command + " --help");
    ASSERT_EQ(run.status, 0) << command;
    const std::size_t examples = run.out.find("\nExamples:\n");
    ASSERT_NE(examples, std::string::npos) << run.out;
    std::istringstream lines(run.out.substr(examples + 1));
    std::string line;
    int own = 0;
    while (std::getline(lines, line)) {
      if (!line.starts_with("  changetocon ")) continue;
      EXPECT_TRUE(line.starts_with("  changetocon " + command + " ")) << command << ": " << line;
      ++own;
    }
    EXPECT_GE(own, 2) << command;
  }
  const CliRun convert = RunCli(dir_, "convert --help");
  EXPECT_NE(convert.out.find("changetocon convert -o out/ - < abc.001"), std::string::npos) << convert.out;
}

// -v printed "missing.001: 0 rows, ..." for a package that never opened.
TEST_F(CliArguments, VerboseGivesNoCountsForAPackageThatDidNotConvert) {
  testing::WriteFile(dir_ / "bad.001", ToBytes("not gzip"));
  const CliRun run = RunCli(dir_, "convert -v missing.001 bad.001 good.001");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("missing.001: can't open file\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("missing.001: 0 rows"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("bad.001: 0 rows"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("good.001: 0 rows, 0 rows with yarn carriers"), std::string::npos) << run.err;
}

// "-" is the standard input, as /dev/stdin is on Linux: outputs named
// stdin.*, read in binary mode on Windows (a text-mode read turns "\r\n"
// into "\n" and stops at 0x1A).
TEST_F(CliArguments, DashReadsThePackageFromTheStandardInput) {
  ASSERT_TRUE(Holds(package_, {0x0D, 0x0A}) && Holds(package_, {0x1A})) << "the package tests no binary read";
  // A "ppp" in the current folder is no second package of the standard input.
  testing::WriteFile(dir_ / "ppp", testing::BuildPackage({{"p.SET", ToBytes("ppp")}}));
  const CliRun convert = RunCli(dir_, "convert -o out - < good.001");
  ASSERT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(convert.err, "");
  EXPECT_TRUE(convert.out.starts_with("-: wrote ")) << convert.out;
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "stdin.set"), ToBytes("settings"));
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "stdin.ppp"), Noise(64 * 1024));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "ppp.set"));

  const CliRun list = RunCli(dir_, "list - < good.001");
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("settings -> stdin.set\n"), std::string::npos) << list.out;
  const CliRun json = RunCli(dir_, "list --json - < good.001");
  EXPECT_NE(json.out.find("\"package\": \"-\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"output\": \"stdin.set\""), std::string::npos) << json.out;

  // One package unpacks into the folder; beside another, into stdin/.
  ASSERT_EQ(RunCli(dir_, "unpack -q -o parts - < good.001").status, 0);
  EXPECT_EQ(testing::ReadFile(dir_ / "parts" / "a.SET"), ToBytes("settings"));
  EXPECT_TRUE(fs::exists(dir_ / "parts" / "KnitCA1.tar"));
  const CliRun two = RunCli(dir_, "unpack -q -o two - good.001 < good.001");
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(testing::ReadFile(dir_ / "two" / "stdin" / "a.ppp"), Noise(64 * 1024));
  EXPECT_TRUE(fs::exists(dir_ / "two" / "good" / "a.ppp"));
}

TEST_F(CliArguments, DashIsTheStandardInputWhateverTheFolderHolds) {
  // A file named "-" is "./-"; a folder named "-" is no batch of packages.
  testing::WriteFile(dir_ / "-", testing::BuildPackage({{"dash.SET", ToBytes("file named -")}}));
  const CliRun dash = RunCli(dir_, "list -q - < good.001");
  EXPECT_EQ(dash.out, "a.SET\na.ppp\n") << dash.err;
#ifdef _WIN32
  const CliRun file = RunCli(dir_, "list -q .\\-");
#else
  const CliRun file = RunCli(dir_, "list -q ./-");
#endif
  EXPECT_EQ(file.out, "dash.SET\n") << file.err;
  fs::remove(dir_ / "-");
  fs::create_directory(dir_ / "-");
  testing::WriteFile(dir_ / "-" / "inside.001", testing::BuildPackage({{"in.SET", ToBytes("s")}}));
  EXPECT_EQ(RunCli(dir_, "list -q - < good.001").out, "a.SET\na.ppp\n");
}

TEST_F(CliArguments, DashNeedsAnOutputFolderAndIsReadOnce) {
  struct Case {
    std::string arguments;
    std::string firstLine;
  };
  const Case cases[] = {
      {"convert - < good.001",
       "changetocon: - (the standard input) has no folder to write beside; give -o DIR (the outputs are named "
       "stdin.con, ...)"},
      {"unpack good.001 - < good.001",
       "changetocon: - (the standard input) has no folder to write beside; give -o DIR (the outputs are named "
       "stdin.con, ...)"},
      {"convert -o out - - < good.001", "changetocon: - (the standard input) can be read only once; give it once"},
      {"list - good.001 - < good.001", "changetocon: - (the standard input) can be read only once; give it once"},
      {"convert -o - good.001",
       "changetocon: -o -: the outputs go into a folder, never to the standard output (a folder named '-' is ./-)"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(run.status, 64) << c.arguments << "\n" << run.err;
    EXPECT_EQ(FirstLine(run.err), c.firstLine) << c.arguments;
    EXPECT_TRUE(run.err.ends_with(kHint)) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
  }
  EXPECT_FALSE(fs::exists(dir_ / "good.set"));
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  EXPECT_FALSE(fs::exists(dir_ / "stdin.set"));
}

// An output that is the file redirected to the standard input is the
// package itself, told by its identity.
TEST_F(CliArguments, DashNeverReplacesTheFileRedirectedToIt) {
  fs::create_directory(dir_ / "out");
  testing::WriteFile(dir_ / "out" / "stdin.set", package_);
#ifdef _WIN32
  const CliRun run = RunCli(dir_, "convert -o out - < out\\stdin.set");
#else
  const CliRun run = RunCli(dir_, "convert -o out - < out/stdin.set");
#endif
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "stdin.set"), package_);
}

#ifndef _WIN32
// Waiting for a package typed at a keyboard helps no one.
TEST_F(CliArguments, DashRefusesATerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  const CliRun run = RunCli(dir_, "list - < " + terminal);
  ::close(master);
  EXPECT_EQ(run.status, 64) << run.err;
  EXPECT_EQ(FirstLine(run.err),
            "changetocon: - (the standard input) is a terminal; redirect a package into it (- < abc.001) or pipe one in");
}

TEST_F(CliArguments, DashReadsAPipe) {
  // A pipe cannot seek: the package is read in one pass.
  const std::string command = "cd '" + dir_.path().string() + "' && cat good.001 | '" +
                              std::getenv("CHANGETOCON_CLI") + "' convert -q -o piped -";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(testing::ReadFile(dir_ / "piped" / "stdin.ppp"), Noise(64 * 1024));
}
#endif

}  // namespace
}  // namespace changetocon
