// Warnings as a person reads them on stderr: alike warnings over many rows
// of one member as one line, every one with -v, none with -q (the errors
// stay), and every one in the JSON report whatever is printed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/CliRunner.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

using testing::Bytes;
using testing::CliRun;
using testing::RunCli;
using testing::TempDir;
using testing::ToBytes;

constexpr std::size_t kRowSize = 128;
constexpr std::size_t kYarnOffset = 109;  // a .CNT row's 16-bit offset of its yarn block in the .YAR

// A row table whose `rows` data rows all point far past a 4-byte .YAR:
// every row warns that its yarn block lies outside the member.
Bytes RowsPointingOutside(std::size_t rows) {
  Bytes table((rows + 1) * kRowSize, 0);
  for (std::size_t row = 1; row <= rows; ++row) {
    table[row * kRowSize + kYarnOffset] = 0xFF;
    table[row * kRowSize + kYarnOffset + 1] = 0xFF;
  }
  return table;
}

// Twelve row warnings of one member, and one warning of another kind.
const char* const kGroupedLines =
    "changetocon: bad.001: warning: 'a.YAR' rows 1, 2, 3 and 9 more: yarn block lies outside the member; no carriers\n"
    "changetocon: bad.001: warning: member 'c.SET' is a second member of a kind already taken; ignored\n";

std::string EveryLine() {
  std::string lines;
  for (int row = 1; row <= 12; ++row)
    lines += "changetocon: bad.001: warning: 'a.YAR' row " + std::to_string(row) +
             ": yarn block lies outside the member; no carriers\n";
  return lines + "changetocon: bad.001: warning: member 'c.SET' is a second member of a kind already taken; ignored\n";
}

class CliWarnings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("CHANGETOCON_CLI") == nullptr) GTEST_SKIP() << "CHANGETOCON_CLI not set";
    testing::WriteFile(dir_ / "bad.001", testing::BuildPackage({{"a.CNT", RowsPointingOutside(12)},
                                                                {"a.YAR", Bytes(4, 0)},
                                                                {"b.SET", ToBytes("s")},
                                                                {"c.SET", ToBytes("t")}}));
    // Warnings and an error: the stitch table is too short to convert.
    testing::WriteFile(dir_ / "short.001", testing::BuildPackage({{"a.CNT", RowsPointingOutside(4)},
                                                                  {"a.YAR", Bytes(4, 0)},
                                                                  {"KNIT_DUMU_PARA.p", ToBytes("stitch")}}));
    // Unpack's own warnings: a member replaced by a later one of its name.
    testing::WriteFile(dir_ / "twice.001", testing::BuildPackage({{"k.p", ToBytes("1")}, {"k.p", ToBytes("2")}}));
  }
  TempDir dir_;
};

TEST_F(CliWarnings, ConvertFoldsRowsUnlessVerboseAndQuietSilencesThem) {
  struct Case {
    const char* arguments;
    std::string err;
  };
  const Case cases[] = {
      {"convert bad.001", kGroupedLines},
      {"convert -v bad.001", "bad.001: Start\nbad.001: inti\n" + EveryLine() +
                                 "bad.001: 13 rows, 0 rows with yarn carriers, 0 parameter records, 0 control "
                                 "records, no .dst\n"},
      {"convert -q bad.001", ""},
      {"convert --quiet bad.001", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CliRun run = RunCli(dir_, c.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(CliWarnings, QuietKeepsTheErrors) {
  const CliRun loud = RunCli(dir_, "convert short.001");
  EXPECT_EQ(loud.status, 2);
  EXPECT_NE(loud.err.find("warning: 'a.YAR' rows 1, 2, 3 and 4: yarn block"), std::string::npos) << loud.err;
  const CliRun quiet = RunCli(dir_, "convert -q short.001");
  EXPECT_EQ(quiet.status, 2);
  EXPECT_EQ(quiet.err, "changetocon: short.001: member 'KNIT_DUMU_PARA.p' is too short: needs at least 5790 bytes, "
                       "has 6\n");
}

TEST_F(CliWarnings, ListFoldsRowsUnlessVerboseAndQuietSilencesThem) {
  const CliRun plain = RunCli(dir_, "list bad.001");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, kGroupedLines);
  const CliRun verbose = RunCli(dir_, "list -v bad.001");
  EXPECT_EQ(verbose.err, EveryLine());
  const CliRun quiet = RunCli(dir_, "list -q bad.001");
  EXPECT_EQ(quiet.out, "a.CNT\na.YAR\nb.SET\nc.SET\n");
  EXPECT_EQ(quiet.err, "");
}

TEST_F(CliWarnings, UnpackQuietSilencesItsWarnings) {
  const std::string replaced = "changetocon: twice.001: warning: member 'k.p' is replaced by the later member 'k.p' "
                               "of the same name\n";
  EXPECT_EQ(RunCli(dir_, "unpack -o out twice.001").err, replaced);
  EXPECT_EQ(RunCli(dir_, "unpack -v -o out twice.001").err, replaced);
  const CliRun quiet = RunCli(dir_, "unpack -q -o out twice.001");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

// The command line's own warnings go with -q as the engine's do.
TEST_F(CliWarnings, QuietSilencesTheCommandLinesOwnWarnings) {
  std::filesystem::create_directories(dir_.path() / "one");
  std::filesystem::create_directories(dir_.path() / "two");
  for (const char* name : {"one/x.001", "two/x.001"})
    testing::WriteFile(dir_ / name, testing::BuildPackage({{"x.SET", ToBytes(name)}}));
  EXPECT_EQ(RunCli(dir_, "convert -o out one/x.001 two/x.001").err,
            "changetocon: two/x.001: warning: writes the same files as one/x.001, and replaces them\n");
  const CliRun quiet = RunCli(dir_, "convert -q -o out one/x.001 two/x.001");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

// The report a script reads keeps every warning, each with its row, however
// few lines stderr has.
TEST_F(CliWarnings, JsonKeepsEveryWarning) {
  for (const char* arguments : {"convert --json bad.001", "convert --json -q bad.001", "list --json bad.001"}) {
    SCOPED_TRACE(arguments);
    const CliRun run = RunCli(dir_, arguments);
    const nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << run.out;
    const nlohmann::json& warnings = document.at("packages")[0].at("warnings");
    ASSERT_EQ(warnings.size(), 13u);
    for (std::size_t i = 0; i < 12; ++i) {
      EXPECT_EQ(warnings[i].at("row"), i + 1);
      EXPECT_EQ(warnings[i].at("message"),
                "warning: 'a.YAR' row " + std::to_string(i + 1) + ": yarn block lies outside the member; no carriers");
    }
    EXPECT_EQ(warnings[12].at("member"), "c.SET");
    EXPECT_EQ(run.err, std::string(arguments).find("-q") != std::string::npos ? "" : kGroupedLines);
  }
}

}  // namespace
}  // namespace changetocon
