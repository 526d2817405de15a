// The command-line tool as scripts see it: exit status, stdout, and the
// "changetocon: FILE: reason" lines on stderr.
#include <gtest/gtest.h>

#include <cstdlib>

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

// A stitch table long enough to convert.
Bytes Stitch() {
  // The values run from 0 to 252 and start again, so byte 253 is 0 and byte 256 is 3. Bytes 256
  // apart therefore differ, and a table shifted by that much would not compare equal.
  Bytes table(5790);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i % 253);
  return table;
}

// GoogleTest builds a new fixture for each test, so each test gets its own directory with its own
// four packages, and output of one test cannot satisfy a check in another.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is then not run, so nothing below needs the
    // tool when the variable is unset.
    if (std::getenv("CHANGETOCON_CLI") == nullptr) GTEST_SKIP() << "CHANGETOCON_CLI not set";
    testing::WriteFile(dir_ / "good.001", testing::BuildPackage({{"a.SET", ToBytes("s")},
                                                                 {"KNIT_DUMU_PARA.p", Stitch()}}));
    testing::WriteFile(dir_ / "short.001", testing::BuildPackage({{"KNIT_DUMU_PARA.p", ToBytes("stitch")}}));
    testing::WriteFile(dir_ / "bad.001", ToBytes("not gzip"));
    // The order of members matters here: the control table and yarn carriers stand ahead of the
    // row table, a 6-byte stitch table fails to convert in the middle, and one good member follows
    // it. The sizes 32, 4, 128, 6 and 1 reappear in the listing the test expects.
    testing::WriteFile(dir_ / "early.001", testing::BuildPackage({{"a.CTL", Bytes(32, 0)},
                                                                  {"a.YAR", Bytes(4, 0)},
                                                                  {"a.CNT", Bytes(128, 0)},
                                                                  {"KNIT_DUMU_PARA.p", ToBytes("stitch")},
                                                                  {"after.SET", ToBytes("s")}}));
  }
  TempDir dir_;
};

TEST_F(Cli, ExitStatusAndMessages) {
  struct Case {
    // Relative file names in the arguments refer to the fixture's directory.
    std::string arguments;
    int status;
    // A substring that may stand anywhere in the output, so wording around it can change freely.
    std::string stdoutHas;
    std::string stderrHas;
  };
  // A file that cannot be opened gives 1, a file that is no package gives 2, and wrong usage gives
  // 64. With both kinds of failure in one run the status is 2, and the good package after them is
  // still converted. The cases share one directory, so later runs meet the output of earlier ones.
  const Case cases[] = {
      {"convert good.001", 0, "good.001: wrote good.set good.stp", ""},
      {"convert -q good.001", 0, "", ""},
      {"convert missing.001", 1, "", "changetocon: missing.001: cannot open: No such file or directory"},
      {"convert bad.001", 2, "", "changetocon: bad.001: not a package -- not in gzip format"},
      {"convert missing.001 bad.001 good.001", 2, "good.001: wrote", "changetocon: missing.001: cannot open"},
      {"convert --verbose good.001", 0, "good.001: wrote", "Start\ninti\n"},
      {"convert", 64, "", "PACKAGE is required"},
      {"frobnicate good.001", 64, "", ""},
      {"convert --no-such-flag good.001", 64, "", ""},
      {"--version", 0, "changetocon ", ""},
      {"list good.001", 0, "KNIT_DUMU_PARA.p  5790  stitch table -> good.stp", ""},
      // Every member is listed, the ones after a failing converter too, and
      // none ahead of the row table is said to reach it.
      {"list early.001", 2,
       "  a.CTL              32  control table, before the row table: no .dst\n"
       "  a.YAR               4  yarn carriers -> early.yar (before the row table: not merged into early.con)\n"
       "  a.CNT             128  row table -> early.con\n"
       "  KNIT_DUMU_PARA.p    6  stitch table -> early.stp\n"
       "  after.SET           1  settings -> early.set\n",
       "changetocon: early.001: member 'KNIT_DUMU_PARA.p' is too short"},
      {"unpack -o . good.001", 0, "KnitCA1.tar", ""},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
    EXPECT_NE(run.out.find(c.stdoutHas), std::string::npos) << c.arguments << "\n" << run.out;
    EXPECT_NE(run.err.find(c.stderrHas), std::string::npos) << c.arguments << "\n" << run.err;
  }
}

TEST_F(Cli, FlagsAndOutputDirectory) {
  fs::create_directory(dir_ / "out");
  ASSERT_EQ(RunCli(dir_, "convert --no-stitch -o out good.001").status, 0);
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "good.stp"), Stitch());  // written as stored
  // This must be checked before the next run, which has no -o and writes good.stp beside the
  // package.
  EXPECT_FALSE(fs::exists(dir_ / "good.stp"));
  ASSERT_EQ(RunCli(dir_, "convert good.001").status, 0);
  // Converted, the 5790-byte table shrinks to 576 bytes, which tells this run apart from the one
  // with --no-stitch.
  EXPECT_EQ(fs::file_size(dir_ / "good.stp"), 576u);
  // With the stitch bit set, a 6-byte member is too short to convert.
  const CliRun run = RunCli(dir_, "convert short.001");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("changetocon: short.001: member 'KNIT_DUMU_PARA.p' is too short"), std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace changetocon
