// `--json`: one document on stdout that a script parses, of the shape the
// README and the man page give (read here as JSON, not compared as text).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "cli/JsonReport.h"
#include "tests/support/CliRunner.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CliRun;
using testing::RunCli;
using testing::TempDir;
using testing::ToBytes;

testing::Bytes Stitch() {
  testing::Bytes table(5790);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i % 251);
  return table;
}

// Parses stdout whole: a second document or stray text fails.
json Document(const CliRun& run) {
  json document = json::parse(run.out, nullptr, false);
  EXPECT_FALSE(document.is_discarded()) << run.out;
  return document;
}

const json* MemberNamed(const json& package, const std::string& name) {
  for (const json& member : package.at("members"))
    if (member.at("name") == name) return &member;
  return nullptr;
}

class CliJson : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("CHANGETOCON_CLI") == nullptr) GTEST_SKIP() << "CHANGETOCON_CLI not set";
    testing::WriteFile(dir_ / "good.001", testing::BuildPackage({{"a.SET", ToBytes("settings")},
                                                                 {"KNIT_DUMU_PARA.p", Stitch()},
                                                                 {"b.SET", ToBytes("second")},
                                                                 {"notes.txt", ToBytes("hello")}}));
    testing::WriteFile(dir_ / "bad.001", ToBytes("not gzip"));
  }
  TempDir dir_;
};

TEST_F(CliJson, ListGivesMembersCountsAndErrors) {
  const CliRun run = RunCli(dir_, "list --json good.001 bad.001");
  EXPECT_EQ(run.status, 2);
  const json document = Document(run);
  EXPECT_EQ(document.at("version"), 1);
  EXPECT_EQ(document.at("command"), "list");
  EXPECT_EQ(document.at("status"), 2);
  EXPECT_EQ(document.at("summary"), json({{"packages", 2}, {"succeeded", 1}, {"failed", 1}}));
  const json& packages = document.at("packages");
  ASSERT_EQ(packages.size(), 2u);

  const json& good = packages[0];
  EXPECT_EQ(good.at("package"), "good.001");
  EXPECT_EQ(good.at("status"), 0);
  ASSERT_EQ(good.at("members").size(), 4u);
  EXPECT_EQ(*MemberNamed(good, "KNIT_DUMU_PARA.p"),
            json({{"name", "KNIT_DUMU_PARA.p"}, {"size", 5790}, {"kind", "stitch table"}, {"output", "good.stp"},
                  {"duplicate", false}, {"beforeRowTable", false}}));
  EXPECT_EQ(MemberNamed(good, "a.SET")->at("output"), "good.set");
  EXPECT_EQ(MemberNamed(good, "b.SET")->at("duplicate"), true);
  EXPECT_TRUE(MemberNamed(good, "b.SET")->at("output").is_null());
  EXPECT_EQ(MemberNamed(good, "notes.txt")->at("kind"), "ignored");
  EXPECT_TRUE(MemberNamed(good, "notes.txt")->at("output").is_null());
  const json& counts = good.at("counts");
  for (const char* key : {"rows", "yarnRows", "parameterRecords", "controlRecords"})
    EXPECT_TRUE(counts.at(key).is_number_unsigned()) << key;
  EXPECT_EQ(counts.at("dstProduced"), false);
  EXPECT_TRUE(good.at("second").is_null());
  EXPECT_EQ(good.at("written"), json::array());
  ASSERT_EQ(good.at("warnings").size(), 1u);  // the second .SET
  EXPECT_EQ(good.at("warnings")[0].at("member"), "b.SET");
  EXPECT_TRUE(good.at("warnings")[0].at("row").is_null());
  EXPECT_EQ(good.at("errors"), json::array());

  const json& bad = packages[1];
  EXPECT_EQ(bad.at("status"), 2);
  EXPECT_TRUE(bad.at("counts").is_null());
  ASSERT_EQ(bad.at("errors").size(), 1u);
  EXPECT_EQ(bad.at("errors")[0].at("file"), "bad.001");
  EXPECT_NE(bad.at("errors")[0].at("message").get<std::string>().find("not in gzip format"), std::string::npos);
  // The messages still reach a person on stderr.
  EXPECT_NE(run.err.find("changetocon: bad.001: not a package"), std::string::npos) << run.err;
}

TEST_F(CliJson, ConvertGivesFilesWrittenAndTheSecondPackage) {
  fs::create_directory(dir_ / "beside");
  testing::WriteFile(dir_ / "beside" / "abc.001", testing::BuildPackage({{"x.SET", ToBytes("x")}}));
  testing::WriteFile(dir_ / "beside" / "ppp", testing::BuildPackage({{"y.ppp", ToBytes("y")}}));
  const CliRun run = RunCli(dir_, "convert --json -j 2 good.001 beside/abc.001");
  EXPECT_EQ(run.status, 0) << run.err;
  const json document = Document(run);
  EXPECT_EQ(document.at("command"), "convert");
  const json& packages = document.at("packages");
  ASSERT_EQ(packages.size(), 2u);
  EXPECT_EQ(packages[0].at("package"), "good.001");
  EXPECT_EQ(packages[0].at("members").size(), 4u);
  EXPECT_EQ(packages[0].at("written").size(), 2u);  // good.set, good.stp
  const json& abc = packages[1];
  EXPECT_EQ(abc.at("members")[0].at("output"), "abc.set");
  const json& second = abc.at("second");
  ASSERT_TRUE(second.is_object());
  EXPECT_EQ(second.at("status"), 0);
  EXPECT_EQ(second.at("members")[0].at("name"), "y.ppp");
  EXPECT_EQ(second.at("members")[0].at("output"), "ppp.ppp");
  EXPECT_EQ(abc.at("written").size(), 2u);  // abc.set, ppp.ppp
  EXPECT_TRUE(fs::exists(dir_ / "beside" / "ppp.ppp"));
}

TEST_F(CliJson, NamesThatAreNotUtf8StillGiveADocument) {
  testing::WriteFile(dir_ / "gbk.001", testing::BuildPackage({{"\xbb\xa8\xd1\xf9.SET", ToBytes("s")},
                                                              {"tab\there.txt", ToBytes("t")}}));
  const CliRun run = RunCli(dir_, "list --json gbk.001");
  EXPECT_EQ(run.status, 0);
  const json document = Document(run);
  const json& members = document.at("packages")[0].at("members");
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].at("output"), "gbk.set");
  EXPECT_EQ(members[1].at("name"), "tab\there.txt");  // JSON carries the control character escaped
}

// Two names that differ only in bytes that are not UTF-8 must stay two
// strings: such bytes are written "\xNN", a backslash in such a name is
// doubled, and nameEscaped says so (it is left out for UTF-8 names).
TEST_F(CliJson, NamesThatAreNotUtf8StayApart) {
  testing::WriteFile(dir_ / "bytes.001", testing::BuildPackage({{"a\xff.txt", ToBytes("1")},
                                                                {"a\xfe.txt", ToBytes("2")},
                                                                {"b\\\xff.txt", ToBytes("3")},
                                                                {"a\\xff.txt", ToBytes("4")}}));
  const CliRun run = RunCli(dir_, "list --json bytes.001");
  EXPECT_EQ(run.status, 0) << run.err;
  const json document = Document(run);
  const json& members = document.at("packages").at(0).at("members");
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].at("name"), "a\\xff.txt");
  EXPECT_EQ(members[0].at("nameEscaped"), true);
  EXPECT_EQ(members[1].at("name"), "a\\xfe.txt");
  EXPECT_EQ(members[2].at("name"), "b\\\\\\xff.txt");
  EXPECT_EQ(members[3].at("name"), "a\\xff.txt");  // UTF-8 as it is: the flag tells it apart
  EXPECT_FALSE(members[3].contains("nameEscaped"));
}

// An empty member is listed, and feeds no output; a member whose long name
// cannot be read whole is listed by its header's offset, with no name.
TEST_F(CliJson, EmptyMembersAndUnreadableNamesAreListed) {
  testing::TarBuilder tar;
  tar.Add("a.SET", testing::Bytes{}).AddPaxHeader({{"path", std::string(70000, 'x')}}).Add("b.SET", "s");
  testing::WriteFile(dir_ / "odd.001", testing::Gzip(tar.Build()));
  const CliRun run = RunCli(dir_, "list --json odd.001");
  EXPECT_EQ(run.status, 0) << run.err;
  const json package = Document(run).at("packages").at(0);
  const json& members = package.at("members");
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].at("name"), "a.SET");
  EXPECT_EQ(members[0].at("size"), 0);
  EXPECT_TRUE(members[0].at("output").is_null());
  EXPECT_TRUE(members[1].at("name").is_null());
  EXPECT_EQ(members[1].at("kind"), "unreadable name");
  EXPECT_EQ(members[1].at("headerOffset"), 71168);  // after a.SET, the pax header and its 70,012 bytes
  ASSERT_EQ(package.at("warnings").size(), 1u);
  EXPECT_NE(package.at("warnings")[0].at("message").get<std::string>().find("offset 71168"), std::string::npos);
}

// A link entry says its kind and target; a hard link that resolved feeds
// its kind's output, one that did not and a symbolic link feed none.
TEST_F(CliJson, LinkEntriesGiveTheirKindAndTarget) {
  testing::TarBuilder tar;
  tar.Add("first.bin", testing::Bytes(128, 0))
      .AddLink("a.CNT", "first.bin")
      .AddLink("s.PAT", "first.bin", '2')
      .AddLink("b.SET", "nowhere");
  testing::WriteFile(dir_ / "links.001", testing::Gzip(tar.Build()));
  const CliRun run = RunCli(dir_, "list --json links.001");
  EXPECT_EQ(run.status, 0) << run.err;
  const json package = Document(run).at("packages").at(0);
  EXPECT_FALSE(MemberNamed(package, "first.bin")->contains("link"));
  const json& hard = *MemberNamed(package, "a.CNT");
  EXPECT_EQ(hard.at("link"), "hard");
  EXPECT_EQ(hard.at("linkTarget"), "first.bin");
  EXPECT_EQ(hard.at("linkResolved"), true);
  EXPECT_EQ(hard.at("output"), "links.con");
  EXPECT_EQ(hard.at("size"), 128);
  const json& symbolic = *MemberNamed(package, "s.PAT");
  EXPECT_EQ(symbolic.at("link"), "symbolic");
  EXPECT_EQ(symbolic.at("linkTarget"), "first.bin");
  EXPECT_TRUE(symbolic.at("output").is_null());
  const json& broken = *MemberNamed(package, "b.SET");
  EXPECT_EQ(broken.at("linkResolved"), false);
  EXPECT_TRUE(broken.at("output").is_null());
  EXPECT_EQ(package.at("warnings").size(), 2u);
}

// The document says what `list` says of a member: one ahead of the row
// table is marked, and a control table with nothing to write feeds no file.
TEST_F(CliJson, MembersBeforeTheRowTableAndWithoutOutput) {
  testing::WriteFile(dir_ / "early.001", testing::BuildPackage({{"a.CTL", testing::Bytes(32, 0)},
                                                                {"a.YAR", testing::Bytes(4, 0)},
                                                                {"a.CNT", testing::Bytes(128, 0)}}));
  const CliRun run = RunCli(dir_, "list --json early.001");
  EXPECT_EQ(run.status, 0) << run.err;
  const json package = Document(run).at("packages").at(0);
  EXPECT_EQ(MemberNamed(package, "a.CTL")->at("beforeRowTable"), true);
  EXPECT_TRUE(MemberNamed(package, "a.CTL")->at("output").is_null());
  EXPECT_EQ(MemberNamed(package, "a.YAR")->at("beforeRowTable"), true);
  EXPECT_EQ(MemberNamed(package, "a.YAR")->at("output"), "early.yar");
  EXPECT_EQ(MemberNamed(package, "a.CNT")->at("beforeRowTable"), false);
}

#ifndef _WIN32
// Fault: an -o folder that could not be looked at (here a loop of links)
// aborted the program, leaving stdout empty even with --json.
TEST_F(CliJson, OutputFolderThatCannotBeLookedAtStillGivesADocument) {
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  const CliRun run = RunCli(dir_, "convert --json -o loop-a/out good.001 bad.001");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "changetocon: loop-a/out: cannot create the folder: Too many levels of symbolic links\n");
  const json document = Document(run);
  EXPECT_EQ(document.at("status"), 2);
  EXPECT_EQ(document.at("summary"), json({{"packages", 2}, {"succeeded", 0}, {"failed", 2}}));
  ASSERT_EQ(document.at("packages").size(), 2u);
  for (const json& package : document.at("packages")) {
    EXPECT_EQ(package.at("status"), 2);
    EXPECT_EQ(package.at("written"), json::array());
    EXPECT_EQ(package.at("errors"),
              json::array({{{"file", "loop-a/out"},
                            {"member", ""},
                            {"message", "cannot create the folder: Too many levels of symbolic links"}}}));
  }
  EXPECT_EQ(document.at("packages")[1].at("package"), "bad.001");
}
#endif

// The files of a set that a conversion removed, and the sets of killed runs
// it settled, from a hand-made report.
TEST(PackageJson, NamesTheFilesRemovedAndTheSetsSettled) {
  Report report;
  const json plain = cli::PackageJson("p.001", report);
  EXPECT_EQ(plain.at("removed"), json::array());
  EXPECT_EQ(plain.at("recovered"), json::array());
  report.written = {"out/p.con"};
  report.removed = {"out/p.dst", "out/p.yar"};
  report.recovered = {{"out", RecoveryKind::Completed, 3}, {"other", RecoveryKind::Undone, 4}};
  const json package = cli::PackageJson("p.001", report);
  EXPECT_EQ(package.at("written"), json::array({"out/p.con"}));
  EXPECT_EQ(package.at("removed"), json::array({"out/p.dst", "out/p.yar"}));
  EXPECT_EQ(package.at("recovered"),
            json::array({{{"folder", "out"}, {"kind", "completed"}, {"files", 3}},
                         {{"folder", "other"}, {"kind", "undone"}, {"files", 4}}}));
}

}  // namespace
}  // namespace changetocon
