// `--json`: one document on stdout that a script parses, of the shape the
// README and the man page give (read here as JSON, not compared as text).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>

#include "Changetocon/api/KindNames.h"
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

// A stand-alone table for a KNIT_DUMU_PARA.p member. Its length matters, since the six bytes
// "stitch" under that name are reported as member-too-short further down, while these 5790 are
// accepted and feed a .stp file. The bytes count 0 to 250 and start again, so byte 251 is 0 and
// the last one, byte 5789, is 16.
testing::Bytes Stitch() {
  testing::Bytes table(5790);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i % 251);
  return table;
}

// Parses stdout whole: a second document or stray text fails.
json Document(const CliRun& run) {
  // With exceptions turned off, a parse failure gives a discarded value instead of throwing, so
  // the failed check can print the raw stdout. The check cannot be an ASSERT because the function
  // returns a value. A caller that goes on to use at() on a discarded value gets an exception,
  // which also fails its test.
  json document = json::parse(run.out, nullptr, false);
  EXPECT_FALSE(document.is_discarded()) << run.out;
  return document;
}

// Finds the first member with this name, or nullptr. The pointer leads into the caller's package,
// so the document must be a named variable that outlives it. Most callers dereference the result
// at once and so rely on the member being listed.
const json* MemberNamed(const json& package, const std::string& name) {
  for (const json& member : package.at("members"))
    if (member.at("name") == name) return &member;
  return nullptr;
}

// Fixture for the tests that run the real program on packages in a temporary folder. The
// PackageJson tests below do not use it: they build a Report by hand and call the cli functions in
// this process, so they also run where CHANGETOCON_CLI is not set.
class CliJson : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so no test has to check for the
  // program itself.
  void SetUp() override {
    if (std::getenv("CHANGETOCON_CLI") == nullptr) GTEST_SKIP() << "CHANGETOCON_CLI not set";
    // Four members but only two outputs: a.SET gives good.set and the table gives good.stp, while
    // b.SET is a second settings member and notes.txt has no known kind. Several tests count on
    // these numbers, so a member added here changes their expected sizes and warnings.
    testing::WriteFile(dir_ / "good.001", testing::BuildPackage({{"a.SET", ToBytes("settings")},
                                                                 {"KNIT_DUMU_PARA.p", Stitch()},
                                                                 {"b.SET", ToBytes("second")},
                                                                 {"notes.txt", ToBytes("hello")}}));
    testing::WriteFile(dir_ / "bad.001", ToBytes("not gzip"));
  }
  // GoogleTest builds a new fixture for each test, so files that one test writes here are not seen
  // by the next.
  TempDir dir_;
};

TEST_F(CliJson, ListGivesMembersCountsAndErrors) {
  const CliRun run = RunCli(dir_, "list --json good.001 bad.001");
  // One package succeeds and one fails with 2. The exit status and the document's own "status"
  // must both give the worse of the two, so a script can use either.
  EXPECT_EQ(run.status, 2);
  const json document = Document(run);
  EXPECT_EQ(document.at("version"), 1);
  EXPECT_EQ(document.at("command"), "list");
  EXPECT_EQ(document.at("status"), 2);
  // Objects are compared by content, so the order of the keys does not matter, but a missing or
  // additional key fails.
  EXPECT_EQ(document.at("summary"), json({{"packages", 2}, {"succeeded", 1}, {"failed", 1}}));
  const json& packages = document.at("packages");
  ASSERT_EQ(packages.size(), 2u);

  const json& good = packages[0];
  EXPECT_EQ(good.at("package"), "good.001");
  EXPECT_EQ(good.at("status"), 0);
  ASSERT_EQ(good.at("members").size(), 4u);
  // The whole object is compared here, which also shows that optional keys such as "link" and
  // "nameEscaped" are absent for a plain member with a UTF-8 name.
  EXPECT_EQ(*MemberNamed(good, "KNIT_DUMU_PARA.p"),
            json({{"name", "KNIT_DUMU_PARA.p"}, {"size", 5790}, {"kind", "stitch table"}, {"output", "good.stp"},
                  {"duplicate", false}, {"beforeRowTable", false}}));
  EXPECT_EQ(MemberNamed(good, "a.SET")->at("output"), "good.set");
  // A duplicate stays in the listing with its kind's output set to null, because a.SET already
  // feeds good.set.
  EXPECT_EQ(MemberNamed(good, "b.SET")->at("duplicate"), true);
  EXPECT_TRUE(MemberNamed(good, "b.SET")->at("output").is_null());
  EXPECT_EQ(MemberNamed(good, "notes.txt")->at("kind"), "ignored");
  EXPECT_TRUE(MemberNamed(good, "notes.txt")->at("output").is_null());
  const json& counts = good.at("counts");
  // Only the type is checked, not the value. The parser stores a whole number without a minus sign
  // as unsigned, so a negative count, a fraction or a string fails.
  for (const char* key : {"rows", "yarnRows", "parameterRecords", "controlRecords"})
    EXPECT_TRUE(counts.at(key).is_number_unsigned()) << key;
  EXPECT_EQ(counts.at("dstProduced"), false);
  // "second" is for a file named ppp beside the package. There is none in this folder, so the key
  // is present and null.
  EXPECT_TRUE(good.at("second").is_null());
  EXPECT_EQ(good.at("written"), json::array());
  ASSERT_EQ(good.at("warnings").size(), 1u);  // the second .SET
  EXPECT_EQ(good.at("warnings")[0].at("member"), "b.SET");
  EXPECT_TRUE(good.at("warnings")[0].at("row").is_null());
  EXPECT_EQ(good.at("errors"), json::array());

  const json& bad = packages[1];
  EXPECT_EQ(bad.at("status"), 2);
  // A package that could not be read has null counts, not zeros, so a script can tell "nothing
  // counted" from "counted none".
  EXPECT_TRUE(bad.at("counts").is_null());
  ASSERT_EQ(bad.at("errors").size(), 1u);
  EXPECT_EQ(bad.at("errors")[0].at("file"), "bad.001");
  EXPECT_NE(bad.at("errors")[0].at("message").get<std::string>().find("not in gzip format"), std::string::npos);
  // The messages still reach a person on stderr.
  EXPECT_NE(run.err.find("changetocon: bad.001: not a package"), std::string::npos) << run.err;
}

// Each member's kind is its kind's identifier, read from the kind the
// engine lists it with: a name in another case is no kind's.
TEST_F(CliJson, EachMemberKindIsNamedAndOtherCasesAreIgnored) {
  // Pairs of member name and expected kind, in archive order. The last three repeat known names in
  // another case and must come out as "ignored".
  const std::vector<std::pair<std::string, std::string>> members = {
      {"a.CNT", "row table"},        {"a.PAT", "pattern image"},          {"a.YAR", "yarn carriers"},
      {"a.PRM", "row parameters"},   {"a.SET", "settings"},               {"a.CTL", "control table"},
      {"a.ppp", "ppp"},              {"KNIT_DUMU_PARA.p", "stitch table"}, {"KNIT_SPEED_PARA.p", "speed table"},
      {"b.cnt", "ignored"},          {"b.Set", "ignored"},                {"knit_speed_para.p", "ignored"}};
  std::vector<testing::Member> package;
  // Every member gets the same 256 zero bytes, so nothing but the name can tell one kind from
  // another.
  for (const auto& [name, kind] : members) package.push_back({name, testing::Bytes(256, 0)});
  testing::WriteFile(dir_ / "kinds.001", testing::BuildPackage(package));
  const json document = Document(RunCli(dir_, "list --json kinds.001"));
  const json& listed = document.at("packages").at(0).at("members");
  ASSERT_EQ(listed.size(), members.size());
  // Compared by position, so the listing must also keep the order of the archive.
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(listed[i].at("name"), members[i].first);
    EXPECT_EQ(listed[i].at("kind"), members[i].second) << members[i].first;
  }
}

// beside/abc.001 has a file named ppp next to it, which convert reads as a second package. Its
// result is nested under "second" and does not add an entry to "packages".
TEST_F(CliJson, ConvertGivesFilesWrittenAndTheSecondPackage) {
  fs::create_directory(dir_ / "beside");
  testing::WriteFile(dir_ / "beside" / "abc.001", testing::BuildPackage({{"x.SET", ToBytes("x")}}));
  testing::WriteFile(dir_ / "beside" / "ppp", testing::BuildPackage({{"y.ppp", ToBytes("y")}}));
  const CliRun run = RunCli(dir_, "convert --json -j 2 good.001 beside/abc.001");
  EXPECT_EQ(run.status, 0) << run.err;
  const json document = Document(run);
  EXPECT_EQ(document.at("command"), "convert");
  const json& packages = document.at("packages");
  // Two jobs run at once, yet the entries must follow the order of the command line, whichever
  // package finishes first.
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
  // The output takes its name from the package file, ppp, and not from the member y.ppp inside it.
  EXPECT_EQ(second.at("members")[0].at("output"), "ppp.ppp");
  // The outer package's "written" covers the files of both, so a script need not look into
  // "second" to find them all.
  EXPECT_EQ(abc.at("written").size(), 2u);  // abc.set, ppp.ppp
  EXPECT_TRUE(fs::exists(dir_ / "beside" / "ppp.ppp"));
}

TEST_F(CliJson, NamesThatAreNotUtf8StillGiveADocument) {
  // The first name holds bytes that do not form valid UTF-8. By default the JSON library throws
  // when asked to print such a string, so the name has to be converted before it enters the
  // document. The second name holds a real tab, which is valid UTF-8 and must survive parsing
  // unchanged.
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

// Converting a package with such names gives a document too, its members
// escaped as the listing escapes them.
TEST_F(CliJson, ConvertOfNamesThatAreNotUtf8GivesADocument) {
  // In the second name 0x81 is not valid UTF-8 on its own, but the 0x20 after it is an ordinary
  // space. Only the first byte is escaped, which gives a backslash, x81, a space and then x.txt.
  testing::WriteFile(dir_ / "gbk.001", testing::BuildPackage({{"\xb2\xe2\xca\xd4.SET", ToBytes("s")},
                                                              {"\x81\x20x.txt", ToBytes("n")}}));
  const CliRun run = RunCli(dir_, "convert --json gbk.001");
  EXPECT_EQ(run.status, 0) << run.err;
  // Copied by value on purpose: Document returns a temporary that is gone at the end of this
  // statement, and a reference into it would dangle.
  const json package = Document(run).at("packages").at(0);
  const json& members = package.at("members");
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].at("name"), "\\xb2\\xe2\\xca\\xd4.SET");
  EXPECT_EQ(members[0].at("nameEscaped"), true);
  EXPECT_EQ(members[0].at("output"), "gbk.set");
  EXPECT_EQ(members[1].at("name"), "\\x81 x.txt");
  ASSERT_EQ(package.at("written").size(), 1u);
  // Only the file name is compared, so the check does not depend on how the folder part of the
  // path is written. The output is named after the package, so the member's odd bytes never reach
  // the file system.
  EXPECT_EQ(fs::path(package.at("written")[0].get<std::string>()).filename(), "gbk.set");
}

// Two names that differ only in bytes that are not UTF-8 must stay two
// strings: such bytes are written "\xNN", a backslash in such a name is
// doubled, and nameEscaped says so (it is left out for UTF-8 names).
TEST_F(CliJson, NamesThatAreNotUtf8StayApart) {
  // The third name is b, one backslash, the byte 0xff and .txt. The fourth is plain text: a, a
  // backslash and the letters xff, so its characters equal the escaped form of the first name.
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
  // The name's own backslash becomes two and the byte 0xff becomes a backslash and xff, so three
  // backslashes stand in a row. Without the doubling, a reader could not tell an escape from a
  // backslash that was in the name.
  EXPECT_EQ(members[2].at("name"), "b\\\\\\xff.txt");
  EXPECT_EQ(members[3].at("name"), "a\\xff.txt");  // UTF-8 as it is: the flag tells it apart
  EXPECT_FALSE(members[3].contains("nameEscaped"));
}

// An empty member is listed, and feeds no output; a member whose long name
// cannot be read whole is listed by its header's offset, with no name.
TEST_F(CliJson, EmptyMembersAndUnreadableNamesAreListed) {
  testing::TarBuilder tar;
  // The pax header gives the entry after it a path of 70,000 characters. That entry's own header
  // still says b.SET, but the listing must not fall back to it, since the archive says the real
  // name is another one.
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
  // a.SET is empty and takes only its header, 512 bytes. The pax header takes 512 more, and its
  // record of 70,012 bytes is padded to 137 blocks, or 70,144. 512 + 512 + 70,144 = 71,168.
  EXPECT_EQ(members[1].at("headerOffset"), 71168);  // after a.SET, the pax header and its 70,012 bytes
  ASSERT_EQ(package.at("warnings").size(), 1u);
  EXPECT_NE(package.at("warnings")[0].at("message").get<std::string>().find("offset 71168"), std::string::npos);
}

// A link entry says its kind and target; a hard link that resolved feeds
// its kind's output, one that did not and a symbolic link feed none.
TEST_F(CliJson, LinkEntriesGiveTheirKindAndTarget) {
  testing::TarBuilder tar;
  // A hard link in a tar refers to an entry stored earlier, so first.bin is added ahead of the
  // links. Type '2' is the tar code for a symbolic link; the other two calls use the default,
  // which the listing reports as hard.
  tar.Add("first.bin", testing::Bytes(128, 0))
      .AddLink("a.CNT", "first.bin")
      .AddLink("s.PAT", "first.bin", '2')
      .AddLink("b.SET", "nowhere");
  testing::WriteFile(dir_ / "links.001", testing::Gzip(tar.Build()));
  const CliRun run = RunCli(dir_, "list --json links.001");
  EXPECT_EQ(run.status, 0) << run.err;
  const json package = Document(run).at("packages").at(0);
  // For an ordinary member the key is left out altogether, not set to null, so a script can test
  // for its presence.
  EXPECT_FALSE(MemberNamed(package, "first.bin")->contains("link"));
  const json& hard = *MemberNamed(package, "a.CNT");
  EXPECT_EQ(hard.at("link"), "hard");
  EXPECT_EQ(hard.at("linkTarget"), "first.bin");
  EXPECT_EQ(hard.at("linkResolved"), true);
  EXPECT_EQ(hard.at("output"), "links.con");
  // The size is that of first.bin, whose contents the link stands for, as a link entry brings no
  // data of its own.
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
  // The order of the members is the point of this package: a.CTL and a.YAR come before a.CNT, the
  // row table.
  testing::WriteFile(dir_ / "early.001", testing::BuildPackage({{"a.CTL", testing::Bytes(32, 0)},
                                                                {"a.YAR", testing::Bytes(4, 0)},
                                                                {"a.CNT", testing::Bytes(128, 0)}}));
  const CliRun run = RunCli(dir_, "list --json early.001");
  EXPECT_EQ(run.status, 0) << run.err;
  const json package = Document(run).at("packages").at(0);
  EXPECT_EQ(MemberNamed(package, "a.CTL")->at("beforeRowTable"), true);
  EXPECT_TRUE(MemberNamed(package, "a.CTL")->at("output").is_null());
  EXPECT_EQ(MemberNamed(package, "a.YAR")->at("beforeRowTable"), true);
  // Standing ahead of the row table does not by itself cost a member its output: a.YAR is marked
  // and still feeds early.yar.
  EXPECT_EQ(MemberNamed(package, "a.YAR")->at("output"), "early.yar");
  EXPECT_EQ(MemberNamed(package, "a.CNT")->at("beforeRowTable"), false);
}

#ifndef _WIN32
// Fault: an -o folder that could not be looked at (here a loop of links)
// aborted the program, leaving stdout empty even with --json.
TEST_F(CliJson, OutputFolderThatCannotBeLookedAtStillGivesADocument) {
  // Each link points at the other, and a symbolic link may be created before its target exists.
  // Resolving loop-a therefore never ends, and the system gives up with ELOOP.
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  const CliRun run = RunCli(dir_, "convert --json -o loop-a/out good.001 bad.001");
  EXPECT_EQ(run.status, 2);
  // The folder is shared by both packages, so a person reads the message once, while the document
  // repeats the error in each package's entry.
  EXPECT_EQ(run.err, "changetocon: loop-a/out: cannot create the folder: Too many levels of symbolic links\n");
  const json document = Document(run);
  EXPECT_EQ(document.at("status"), 2);
  EXPECT_EQ(document.at("summary"), json({{"packages", 2}, {"succeeded", 0}, {"failed", 2}}));
  ASSERT_EQ(document.at("packages").size(), 2u);
  for (const json& package : document.at("packages")) {
    EXPECT_EQ(package.at("status"), 2);
    EXPECT_EQ(package.at("written"), json::array());
    // The comparison covers the whole array, so bad.001 must carry this one error and no not-gzip
    // error as well. The error concerns no member, which shows as an empty "member". The number
    // comes from the platform's own ELOOP because its value differs between systems.
    EXPECT_EQ(package.at("errors"),
              json::array({{{"kind", "output-failed"},
                            {"file", "loop-a/out"},
                            {"member", ""},
                            {"osError", {{"name", "ELOOP"}, {"number", ELOOP}}},
                            {"message", "cannot create the folder: Too many levels of symbolic links"}}}));
  }
  EXPECT_EQ(document.at("packages")[1].at("package"), "bad.001");
}
#endif

// The files of a set that a conversion removed, and the sets of killed runs
// it settled, from a hand-made report.
TEST(PackageJson, NamesTheFilesRemovedAndTheSetsSettled) {
  Report report;
  // An untouched report gives empty arrays for both keys, neither null nor missing, so a script
  // can loop over them without a check.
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


// An entry of `list` ("errors" or "warnings") of `package` with this kind.
const json* EntryOfKind(const json& package, const std::string& list, const std::string& kind) {
  // Returns the first match as a pointer into the package, which must outlive it, or nullptr.
  // Tests that read the program's output check for nullptr first; those that use ReportOfEveryKind
  // have one entry for each kind and dereference directly.
  for (const json& entry : package.at(list))
    if (entry.at("kind") == kind) return &entry;
  return nullptr;
}

// Every field set, each kind taking its own: a document with every kind fits
// the schema, which allows each kind exactly its fields.
Report ReportOfEveryKind(bool fieldsEmpty) {
  // Nearly every field is filled in for every kind, whether the kind uses it or not. The JSON code
  // has to pick the ones that belong, and one written too many shows up as a fault in the schema
  // check. With fieldsEmpty, the texts, fault codes, errno values, row and character take their
  // empty state, while numbers such as offset and count stay as they are.
  Report report;
  report.code = ResultCode::Failed;
  // Looping over AllErrorKinds brings a kind added to that list into these tests without a change
  // here. Designated initializers must follow the order in which Problem declares its fields, so
  // reordering the struct means reordering this list.
  for (const ErrorKind kind : AllErrorKinds())
    report.errors.push_back(Problem{.kind = kind,
                                    .member = "m.CNT",
                                    .offset = 1536,
                                    .limit = 1024,
                                    .needed = 128,
                                    .has = 12,
                                    .cutShort = ArchivePart::MemberData,
                                    .paxSize = fieldsEmpty ? "" : "12x",
                                    .gzipFault = fieldsEmpty ? GzipFault::None : GzipFault::DeflateData,
                                    .zlibReason = fieldsEmpty ? "" : "invalid distance too far back",
                                    .osError = fieldsEmpty ? 0 : ENOENT,
                                    .osReason = fieldsEmpty ? "" : "No such file or directory"});
  for (const WarningKind kind : AllWarningKinds())
    report.warnings.push_back(Warning{.kind = kind,
                                      .member = "m.YAR",
                                      .row = fieldsEmpty ? std::nullopt : std::optional<std::uint32_t>(4),
                                      .count = 7,
                                      .offset = 530,
                                      .list = 17,
                                      .listFull = true,
                                      .declared = 200,
                                      .other = fieldsEmpty ? "" : "b:c.SET",
                                      .nameFault = fieldsEmpty ? NameFault::None : NameFault::ReservedCharacter,
                                      .character = fieldsEmpty ? 0u : static_cast<std::uint32_t>(':'),
                                      .caseFolded = true,
                                      .osError = fieldsEmpty ? 0 : ENAMETOOLONG});
  report.recovered = {{"out", RecoveryKind::Completed, 3}, {"other", RecoveryKind::Undone, 4}};
  return report;
}

TEST(PackageJson, EveryKindFitsTheSchemaWithItsFields) {
  if (!testing::ReportCheckAvailable()) GTEST_SKIP() << "no checker for the report schema in this build";
  // The second round shows that the schema also accepts the nulls written for empty fields.
  for (const bool fieldsEmpty : {false, true}) {
    const json document =
        cli::DocumentJson("convert", 2, {cli::PackageJson("p.001", ReportOfEveryKind(fieldsEmpty))});
    EXPECT_EQ(testing::ReportSchemaFaults(document.dump()), "") << (fieldsEmpty ? "empty fields" : "fields set");
  }
}

TEST(PackageJson, ErrorsAndWarningsCarryTheirKindsFieldsAsNumbersAndWords) {
  const json package = cli::PackageJson("p.001", ReportOfEveryKind(false));
  ASSERT_EQ(package.at("errors").size(), AllErrorKinds().size());
  ASSERT_EQ(package.at("warnings").size(), AllWarningKinds().size());
  const json& truncated = *EntryOfKind(package, "errors", "truncated-archive");
  // The report also set limit, needed, has, paxSize and more for this error, and the full
  // comparison shows that none of them leaks in. No file was set on the problem, so "file" is the
  // package name given to PackageJson.
  EXPECT_EQ(truncated, json({{"kind", "truncated-archive"},
                             {"file", "p.001"},
                             {"member", "m.CNT"},
                             {"offset", 1536},
                             {"cutShort", "member-data"},
                             {"message", "corrupted archive -- member data cut short in member 'm.CNT' at offset 1536"}}));
  EXPECT_EQ(EntryOfKind(package, "errors", "cannot-open")->at("osError"),
            json({{"name", "ENOENT"}, {"number", ENOENT}}));
  EXPECT_EQ(EntryOfKind(package, "errors", "member-too-short")->at("needed"), 128);
  EXPECT_EQ(EntryOfKind(package, "errors", "member-too-short")->at("has"), 12);
  EXPECT_EQ(EntryOfKind(package, "errors", "image-too-large")->at("limit"), 1024);
  EXPECT_EQ(EntryOfKind(package, "errors", "corrupt-gzip")->at("gzipFault"), "deflate-data");
  EXPECT_EQ(EntryOfKind(package, "errors", "corrupt-gzip")->at("zlibReason"), "invalid distance too far back");
  EXPECT_EQ(EntryOfKind(package, "errors", "bad-size-field")->at("paxSize"), "12x");
  // The report did set an offset of 1536 here. A field that a kind does not have is left out,
  // whereas one that it has but that is empty is null.
  EXPECT_FALSE(EntryOfKind(package, "errors", "empty-package")->contains("offset"));
  const json& refused = *EntryOfKind(package, "warnings", "member-name-refused");
  EXPECT_EQ(refused.at("nameFault"), "reserved-character");
  // The character is given as its code, a number, not as text: the colon set in the report is
  // 0x3A.
  EXPECT_EQ(refused.at("character"), 0x3A);
  EXPECT_EQ(refused.at("other"), "b:c.SET");
  const json& control = *EntryOfKind(package, "warnings", "control-entries-truncated");
  EXPECT_EQ(control.at("row"), 4);
  EXPECT_EQ(control.at("declared"), 200);
  EXPECT_EQ(control.at("count"), 7);
  EXPECT_EQ(EntryOfKind(package, "warnings", "yarn-entry-skipped")->at("listFull"), true);
  EXPECT_EQ(EntryOfKind(package, "warnings", "member-not-written")->at("osError").at("name"), "ENAMETOOLONG");
  EXPECT_EQ(package.at("recovered")[1].at("kind"), "undone");

  // What a kind leaves empty is null, never a made-up value.
  const json empty = cli::PackageJson("p.001", ReportOfEveryKind(true));
  // An errno of 0 means no system error is known, so the whole osError object becomes null instead
  // of one with number 0.
  EXPECT_TRUE(EntryOfKind(empty, "errors", "cannot-open")->at("osError").is_null());
  EXPECT_TRUE(EntryOfKind(empty, "errors", "bad-size-field")->at("paxSize").is_null());
  // gzipFault has a word of its own for the empty state, so it gives "none" and not null.
  EXPECT_EQ(EntryOfKind(empty, "errors", "corrupt-gzip")->at("gzipFault"), "none");
  EXPECT_TRUE(EntryOfKind(empty, "warnings", "member-replaced")->at("other").is_null());  // by the tar copy
  EXPECT_TRUE(EntryOfKind(empty, "warnings", "member-name-refused")->at("character").is_null());
}

// The checker itself fails what does not fit: an unknown kind, a field the
// kind does not have, a field it needs left out, text where a number goes.
TEST(PackageJson, SchemaRefusesWhatDoesNotFit) {
  if (!testing::ReportCheckAvailable()) GTEST_SKIP() << "no checker for the report schema in this build";
  const json good = cli::DocumentJson("list", 2, {cli::PackageJson("p.001", ReportOfEveryKind(false))});
  // The unchanged document has to pass first; otherwise each altered copy below could be refused
  // for a reason that has nothing to do with its change.
  ASSERT_EQ(testing::ReportSchemaFaults(good.dump()), "");
  // The positions 0, 3 and 4 rely on the order of AllErrorKinds: entry 0 must carry osError and no
  // limit, entry 3 gzipFault and entry 4 offset. If the order changes, these must move with it.
  // Erasing a key that is not there does nothing, for example, and the document would then still
  // pass the schema.
  const std::vector<std::pair<std::string, std::function<void(json&)>>> breaks = {
      {"unknown kind", [](json& d) { d["packages"][0]["errors"][0]["kind"] = "cannot-opne"; }},
      {"field of another kind", [](json& d) { d["packages"][0]["errors"][0]["limit"] = 3; }},
      {"field left out", [](json& d) { d["packages"][0]["errors"][4].erase("offset"); }},
      {"text for a number", [](json& d) { d["packages"][0]["errors"][4]["offset"] = "2"; }},
      {"unknown word", [](json& d) { d["packages"][0]["errors"][3]["gzipFault"] = "bad"; }},
      {"no message", [](json& d) { d["packages"][0]["warnings"][0].erase("message"); }},
      {"errno number as text", [](json& d) { d["packages"][0]["errors"][0]["osError"]["number"] = "2"; }},
  };
  for (const auto& [what, change] : breaks) {
    // Each change works on a new copy, so exactly one thing is wrong at a time.
    json bad = good;
    change(bad);
    EXPECT_NE(testing::ReportSchemaFaults(bad.dump()), "") << what;
  }
}

// What a damaged or missing package gives a script: the kind and its fields.
TEST_F(CliJson, EachFailureGivesItsKindAndFields) {
  const testing::Bytes tarImage = testing::TarBuilder().Add("a.SET", std::string(600, 's')).Build();
  const testing::Bytes gzip = testing::Gzip(tarImage);
  testing::Bytes badCrc = gzip;
  // A gzip stream ends with four bytes of CRC-32 and then four bytes of length. Eight from the end
  // is the first CRC byte and four from the end the first length byte. XOR with 0xff always
  // changes the byte, so each copy has one wrong value and the other still right.
  badCrc[badCrc.size() - 8] ^= 0xff;
  testing::Bytes badLength = gzip;
  badLength[badLength.size() - 4] ^= 0xff;
  // The tar is cut before compression, so the gzip layer is whole and only the archive ends early:
  // after the 512-byte header and 100 of the 600 data bytes. The error's offset is 0, where the
  // member's header starts.
  const testing::Bytes cutArchive = testing::Gzip(std::span(tarImage).first(512 + 100));
  // A tar size field is 12 bytes. A first byte with its high bit set marks a binary number instead
  // of octal digits, and 12 bytes of 0xff read as -1.
  const testing::Bytes negative = testing::Gzip(
      testing::TarBuilder().AddWithSizeField("n.SET", std::string(12, '\xff'), ToBytes("x")).Build());
  // The x is no octal digit. The faulty size stands in the header itself and not in a pax record,
  // so paxSize is expected to be null.
  const testing::Bytes notOctal =
      testing::Gzip(testing::TarBuilder().AddWithSizeField("n.SET", "12x", ToBytes("x")).Build());
  // One run of the program: the file to write, the options before its name, the error kind
  // expected and those of its fields worth checking.
  struct Case {
    std::string name;
    std::optional<testing::Bytes> bytes;  // none: no such file
    std::string options;
    std::string kind;
    json fields;
  };
  // Where the numbers come from: cut.001 ends after 30 bytes, so the offset is 30. large.001
  // unpacks to at least 1536 bytes, a 512-byte header and 600 bytes padded to 1024, which is over
  // the limit of 1K, or 1024. short.001 holds the six letters of "stitch".
  const std::vector<Case> cases = {
      {"missing.001", std::nullopt, "", "cannot-open", {{"osError", {{"name", "ENOENT"}, {"number", ENOENT}}}}},
      {"empty.001", testing::Bytes{}, "", "empty-package", json::object()},
      {"text.001", ToBytes("not gzip"), "", "not-gzip", {{"gzipFault", "not-gzip-magic"}}},
      {"cut.001", testing::Bytes(gzip.begin(), gzip.begin() + 30), "", "truncated-gzip", {{"offset", 30}}},
      {"crc.001", badCrc, "", "bad-gzip-checksum", json::object()},
      {"length.001", badLength, "", "bad-gzip-length", json::object()},
      {"large.001", gzip, "--image-limit 1K", "image-too-large", {{"limit", 1024}}},
      {"archive.001", cutArchive, "", "truncated-archive", {{"offset", 0}, {"cutShort", "member-data"}}},
      {"negative.001", negative, "", "negative-member-size", {{"offset", 0}}},
      {"octal.001", notOctal, "", "bad-size-field", {{"offset", 0}, {"paxSize", nullptr}}},
      {"short.001", testing::BuildPackage({{"KNIT_DUMU_PARA.p", ToBytes("stitch")}}), "", "member-too-short",
       {{"has", 6}}},
  };
  for (const Case& c : cases) {
    if (c.bytes) testing::WriteFile(dir_ / c.name, *c.bytes);
    const CliRun run = RunCli(dir_, "list --json " + c.options + " " + c.name);
    const json document = Document(run);
    const json& package = document.at("packages").at(0);
    const json* error = EntryOfKind(package, "errors", c.kind);
    // An ASSERT, because the lines after it dereference the pointer; the message lists the errors
    // that did come.
    ASSERT_NE(error, nullptr) << c.name << ": " << package.at("errors").dump();
    EXPECT_EQ(error->at("file"), c.name);
    // Only the fields named in the case are compared, so an empty object checks the kind and file
    // alone. That a kind has no additional fields is left to the schema test.
    for (const auto& [field, value] : c.fields.items()) EXPECT_EQ(error->at(field), value) << c.name << " " << field;
  }
}

TEST_F(CliJson, WarningsGiveTheirKindAndFields) {
  // Three bytes follow the end of the gzip stream. They are counted in a warning, and the package
  // still converts with status 0.
  testing::WriteFile(dir_ / "tail.001", testing::Concat({testing::BuildPackage({{"a.SET", ToBytes("s")}}),
                                                          ToBytes("xyz")}));
  const CliRun run = RunCli(dir_, "convert --json tail.001 good.001");
  EXPECT_EQ(run.status, 0) << run.err;
  const json document = Document(run);
  const json* trailing = EntryOfKind(document.at("packages")[0], "warnings", "trailing-bytes-ignored");
  ASSERT_NE(trailing, nullptr) << document.dump();
  EXPECT_EQ(trailing->at("count"), 3);
  const json* duplicate = EntryOfKind(document.at("packages")[1], "warnings", "duplicate-member");
  ASSERT_NE(duplicate, nullptr) << document.dump();
  EXPECT_EQ(duplicate->at("member"), "b.SET");
  // The warning concerns the member as a whole, so there is no row to name.
  EXPECT_TRUE(duplicate->at("row").is_null());
}

// The bundled example, every command: a document of that shape, nothing wrong.
TEST_F(CliJson, TheExampleGivesCleanDocumentsForEveryCommand) {
  // The example is copied into the temporary folder, so nothing the commands write lands beside
  // the original. The folders converted and unpacked are not created here; the program has to make
  // them.
  fs::copy_file(fs::path(CHANGETOCON_EXAMPLES_DIR) / "example.001", dir_ / "example.001");
  for (const char* arguments : {"list --json example.001", "convert --json -o converted example.001",
                                "unpack --json -o unpacked example.001"}) {
    const CliRun run = RunCli(dir_, arguments);
    EXPECT_EQ(run.status, 0) << arguments << "\n" << run.err;
    const json document = Document(run);
    const json& package = document.at("packages").at(0);
    EXPECT_EQ(package.at("errors"), json::array()) << arguments;
    EXPECT_EQ(package.at("warnings"), json::array()) << arguments;
  }
}

#ifndef _WIN32
// unpack --json: the files written, the members skipped, and a package
// whose subfolder is a link failed for it, each package in the document.
TEST_F(CliJson, UnpackGivesFilesWrittenWarningsAndErrors) {
  // The name ../up.SET would lead out of the package's own folder, so unpack has to skip it and
  // still write a.SET.
  testing::WriteFile(dir_ / "unsafe.001", testing::BuildPackage({{"../up.SET", ToBytes("u")}, {"a.SET", ToBytes("a")}}));
  fs::create_directories(dir_ / "out" / "elsewhere");
  // The link's target is relative to the folder that holds the link, so out/good leads to
  // out/elsewhere. good.001 would unpack into out/good, which is why that package is the one that
  // fails.
  fs::create_directory_symlink("elsewhere", dir_ / "out" / "good");
  const CliRun run = RunCli(dir_, "unpack --json -o out unsafe.001 good.001 bad.001");
  EXPECT_EQ(run.status, 2);
  const json document = Document(run);
  EXPECT_EQ(document.at("command"), "unpack");
  // A skipped member is only a warning, so unsafe.001 counts as succeeded; the two failures are
  // the link and the file that is not gzip.
  EXPECT_EQ(document.at("summary"), json({{"packages", 3}, {"succeeded", 1}, {"failed", 2}}));
  const json& packages = document.at("packages");
  ASSERT_EQ(packages.size(), 3u);
  const json& unsafe = packages[0];
  EXPECT_EQ(unsafe.at("status"), 0);
  EXPECT_TRUE(unsafe.at("counts").is_null());
  // The exact list shows both that the skipped member wrote nothing and that KnitCA1.tar is
  // reported along with the members, after them.
  EXPECT_EQ(unsafe.at("written"), json::array({"out/unsafe/a.SET", "out/unsafe/KnitCA1.tar"}));
  const json* skipped = EntryOfKind(unsafe, "warnings", "unsafe-member-name");
  ASSERT_NE(skipped, nullptr) << unsafe.dump();
  EXPECT_EQ(skipped->at("member"), "../up.SET");
  EXPECT_EQ(packages[1].at("errors"),
            json::array({{{"kind", "link-in-the-way"},
                          {"file", "out/good"},
                          {"member", ""},
                          {"message", "cannot unpack into out/good: it is a link; unpack never writes through links"}}}));
  EXPECT_EQ(packages[1].at("written"), json::array());
  EXPECT_EQ(packages[2].at("errors").at(0).at("kind"), "not-gzip");
  // The empty target shows that the package was refused before anything was written through the
  // link.
  EXPECT_TRUE(fs::is_empty(dir_ / "out" / "elsewhere"));
  // Lines for people stay on stderr; stdout is the document alone.
  EXPECT_NE(run.err.find("changetocon: good.001: cannot unpack into out/good: it is a link"), std::string::npos)
      << run.err;
}
#endif

}  // namespace
}  // namespace changetocon
