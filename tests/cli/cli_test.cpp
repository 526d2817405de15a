// The command-line tool as scripts see it: exit status, stdout, and the
// "changetocon: FILE: reason" lines on stderr.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "Changetocon/core/MemberNameText.h"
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
  // The size matters to the tests below: stored as it is, the table gives a 5790-byte good.stp,
  // while the converted one is expected to be 576 bytes, so the file size alone tells which path
  // was taken.
  Bytes table(5790);
  // The values run 0 to 252 and start over, the last byte being 5789 % 253 = 223. A shifted or cut
  // copy therefore no longer compares equal, as it could with a table of one repeated byte.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i % 253);
  return table;
}

// Fixture for runs of the tool in a folder holding four small packages. GoogleTest builds a new
// fixture for each TEST_F, so no test sees the outputs of another; within one test, though, all
// runs in dir_ share the folder and what earlier runs left there.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running. The tests at the end rely on that:
    // they build a std::string straight from getenv, which must not be given a null pointer.
    if (std::getenv("CHANGETOCON_CLI") == nullptr) GTEST_SKIP() << "CHANGETOCON_CLI not set";
    // The package that converts: one settings member and one stitch table of full length, hence
    // the two outputs good.set and good.stp in the expectations.
    testing::WriteFile(dir_ / "good.001", testing::BuildPackage({{"a.SET", ToBytes("s")},
                                                                 {"KNIT_DUMU_PARA.p", Stitch()}}));
    // Only a 6-byte stitch table, for the failure of a member that is too short to convert.
    testing::WriteFile(dir_ / "short.001", testing::BuildPackage({{"KNIT_DUMU_PARA.p", ToBytes("stitch")}}));
    testing::WriteFile(dir_ / "bad.001", ToBytes("not gzip"));
    // The order of the members is the point. The control table and the yarn carriers stand before
    // the row table a.CNT, so the listing must say that they do not reach it. The 6-byte stitch
    // table then fails, and after.SET shows that members behind the failure are still listed.
    testing::WriteFile(dir_ / "early.001", testing::BuildPackage({{"a.CTL", Bytes(32, 0)},
                                                                  {"a.YAR", Bytes(4, 0)},
                                                                  {"a.CNT", Bytes(128, 0)},
                                                                  {"KNIT_DUMU_PARA.p", ToBytes("stitch")},
                                                                  {"after.SET", ToBytes("s")}}));
  }
  TempDir dir_;
};

// Runs one command line after another and compares the exit status exactly, but stdout and stderr
// only by a piece they must contain. An empty piece is found in any text, so it puts no condition
// on that stream.
TEST_F(Cli, ExitStatusAndMessages) {
  struct Case {
    std::string arguments;
    int status;
    std::string stdoutHas;
    std::string stderrHas;
  };
  // A missing file gives 1, a damaged package or member 2, and a command line that cannot be
  // understood 64. With missing.001, bad.001 and good.001 in one run the expected status is 2, and
  // good.001 is still converted after the two failures.
  const Case cases[] = {
      {"convert good.001", 0, "good.001: wrote good.set good.stp", ""},
      {"convert -q good.001", 0, "", ""},
      {"convert missing.001", 1, "", "changetocon: missing.001: cannot open: No such file or directory"},
      {"convert bad.001", 2, "", "changetocon: bad.001: not a package -- not in gzip format"},
      {"convert missing.001 bad.001 good.001", 2, "good.001: wrote", "changetocon: missing.001: cannot open"},
      {"convert --verbose good.001", 0, "good.001: wrote", "good.001: Start\ngood.001: inti\n"},
      {"convert --verbose missing.001", 1, "", "missing.001: Start\nmissing.001: can't open file\n"},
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
      {"convert --synchronous good.001", 0, "good.001: wrote good.set good.stp", ""},
      {"unpack --synchronous -o . good.001", 0, "KnitCA1.tar", ""},
  };
  // The runs share dir_, so later cases find the outputs of earlier ones in place: good.set and
  // good.stp are written again by each further conversion. A case added here must not depend on a
  // clean folder.
  for (const Case& c : cases) {
    const CliRun run = RunCli(dir_, c.arguments);
    // EXPECT, not ASSERT, lets the remaining cases run after a mismatch; the command line in the
    // message tells which case it was.
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
    EXPECT_NE(run.out.find(c.stdoutHas), std::string::npos) << c.arguments << "\n" << run.out;
    EXPECT_NE(run.err.find(c.stderrHas), std::string::npos) << c.arguments << "\n" << run.err;
  }
}

// Fault: link entries were missing from the listing, and a hard-linked
// row table from the conversion. `list` names each link with its target
// as `tar -tv` does; the commands warn of what they skip.
TEST_F(Cli, LinkEntriesAreListedWithTheirTargetsAndTaken) {
  testing::TarBuilder tar(testing::TarFormat::Gnu);
  // Four entries, one for each outcome: a plain file, a hard link to that earlier file, a symbolic
  // link (tar type '2'), and a hard link whose target is nowhere in the archive.
  tar.Add("first.bin", Bytes(256, 0))
      .AddLink("example/EXAMPLE.CNT", "first.bin")
      .AddLink("example/s.SET", "../first.bin", '2')
      .AddLink("gone.bin", "later.bin");
  testing::WriteFile(dir_ / "links.001", testing::Gzip(tar.Build()));
  const CliRun listed = RunCli(dir_, "list links.001");
  EXPECT_EQ(listed.status, 0) << listed.err;
  // The hard link that resolves is listed with the 256 bytes of its target and treated as a row
  // table because of its own name. The two skipped links show size 0. The pieces are one string,
  // so order and column widths are checked as well.
  EXPECT_NE(listed.out.find("  first.bin            256  ignored\n"
                            "  example/EXAMPLE.CNT  256  hard link to 'first.bin', row table -> links.con\n"
                            "  example/s.SET          0  symbolic link to '../first.bin': skipped\n"
                            "  gone.bin               0  hard link to 'later.bin', no earlier file: skipped\n"),
            std::string::npos)
      << listed.out;
  // Skipped links are warnings only: the text must be on stderr while the status, checked above,
  // stays 0.
  EXPECT_NE(listed.err.find("changetocon: links.001: warning: member 'example/s.SET' is a symbolic link to "
                            "'../first.bin', which is never created; skipped"),
            std::string::npos)
      << listed.err;
  EXPECT_NE(listed.err.find("changetocon: links.001: warning: member 'gone.bin' is a hard link to 'later.bin', "
                            "which is no earlier file of the archive; skipped"),
            std::string::npos)
      << listed.err;
  const CliRun converted = RunCli(dir_, "convert links.001");
  EXPECT_EQ(converted.status, 0) << converted.err;
  EXPECT_NE(converted.out.find("links.001: wrote links.con"), std::string::npos) << converted.out;
  const CliRun unpacked = RunCli(dir_, "unpack -o out links.001");
  EXPECT_EQ(unpacked.status, 0) << unpacked.err;
  // The unpacked hard link must hold the bytes of first.bin, not be an empty file.
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "example" / "EXAMPLE.CNT"), Bytes(256, 0));
  // symlink_status looks at the entry itself and does not follow it, so a symbolic link created
  // here would be noticed whether or not its target exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "out" / "example" / "s.SET")));
}

// Fault: a pax header of bytes that are no records hid the member after it
// as "a long name that cannot be read whole".
TEST_F(Cli, MalformedPaxHeaderIsIgnoredWithAWarningNamingItsOffset) {
  testing::TarBuilder tar;
  // The size field is octal: 00000000012 is 10, exactly the length of "garbage!!\n". The archive
  // is thus well formed around the header, and only the header's content is wrong: pax records
  // have the form "LENGTH KEY=VALUE\n". Being the first entry, it lies at offset 0, as the warning
  // must say.
  tar.AddWithSizeField("PaxHeaders/a.SET", "00000000012", ToBytes("garbage!!\n"), 'x').Add("a.SET", "s");
  testing::WriteFile(dir_ / "pax.001", testing::Gzip(tar.Build()));
  // All three commands have to run before the checks after the loop: convert writes pax.set and
  // unpack writes out/a.SET, which show that the member behind the bad header kept its name and
  // content.
  for (const char* command : {"list pax.001", "convert pax.001", "unpack -o out pax.001"}) {
    const CliRun run = RunCli(dir_, command);
    EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
    EXPECT_NE(run.err.find("changetocon: pax.001: warning: malformed pax extended header at offset 0; what cannot "
                           "be read of it is ignored"),
              std::string::npos)
        << command << "\n" << run.err;
    EXPECT_EQ(run.err.find("cannot be read whole"), std::string::npos) << command;
  }
  EXPECT_EQ(testing::ReadFile(dir_ / "pax.set"), ToBytes("s"));
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "a.SET"), ToBytes("s"));
}

TEST_F(Cli, FlagsAndOutputDirectory) {
  fs::create_directory(dir_ / "out");
  ASSERT_EQ(RunCli(dir_, "convert --no-stitch -o out good.001").status, 0);
  EXPECT_EQ(testing::ReadFile(dir_ / "out" / "good.stp"), Stitch());  // written as stored
  // Has to be checked before the next run, which does write good.stp beside the package.
  EXPECT_FALSE(fs::exists(dir_ / "good.stp"));
  ASSERT_EQ(RunCli(dir_, "convert good.001").status, 0);
  // 576 bytes instead of the 5790 stored ones: without --no-stitch the table is converted.
  EXPECT_EQ(fs::file_size(dir_ / "good.stp"), 576u);
  // With the stitch bit set, a 6-byte member is too short to convert.
  const CliRun run = RunCli(dir_, "convert short.001");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("changetocon: short.001: member 'KNIT_DUMU_PARA.p' is too short"), std::string::npos)
      << run.err;
}

// What a script sees in the cases where something used to go unsaid: the
// whole stdout, a piece of stderr, the exit status.
TEST_F(Cli, ReportsWhatWasWrittenReplacedOrSkipped) {
  struct Case {
    const char* what;
    std::vector<testing::Member> package;  // written as abc.001, or as `packageName`
    std::optional<Bytes> ppp;              // a file "ppp" beside it
    std::string arguments;
    int status;
    std::string out;  // all of stdout
    std::vector<std::string> errHas;
    // Last and with a default, so that a case may leave it out of its initializer; the cases that
    // test a package called ppp.001 set it.
    const char* packageName = "abc.001";
  };
  // A valid package whose settings differ from "mine". Under the name ppp its output would be
  // ppp.set, the same file that ppp.001 writes, so the content of ppp.set reveals which of the two
  // was kept.
  const Bytes otherPackage = testing::BuildPackage({{"o.SET", ToBytes("other")}});
  const Case cases[] = {
      {"a damaged ppp after a package that converts",
       {{"a.SET", ToBytes("s")}}, ToBytes("not gzip"), "convert abc.001", 2, "abc.001: wrote abc.set\n",
       {"changetocon: ppp: not a package -- not in gzip format"}},
      {"a ppp that would replace the package's own outputs",
       {{"a.SET", ToBytes("mine")}}, otherPackage, "convert ppp.001", 0, "ppp.001: wrote ppp.set\n",
       {"changetocon: ppp: warning: not converted: its outputs would replace those just written for ppp.001"},
       "ppp.001"},
      {"members replacing another of their name and the tar copy",
       {{"k.p", ToBytes("1")}, {"k.p", ToBytes("2")}, {"KnitCA1.tar", ToBytes("3")}}, std::nullopt,
       "unpack abc.001", 0, "abc.001: wrote k.p KnitCA1.tar\n",
       {"changetocon: abc.001: warning: member 'k.p' is replaced by the later member 'k.p' of the same name\n",
        "changetocon: abc.001: warning: member 'KnitCA1.tar' is replaced by the copy of the archive, 'KnitCA1.tar'\n"}},
      {"a member whose folder would be the tar copy",
       {{"KnitCA1.tar/readme.txt", ToBytes("r")}}, std::nullopt, "unpack abc.001", 0, "abc.001: wrote KnitCA1.tar\n",
       {"changetocon: abc.001: warning: member 'KnitCA1.tar/readme.txt' could not be written: Not a directory; skipped\n"}},
      {"names that FAT, exFAT or Windows refuse, each with its reason",
       {{"why?.txt", ToBytes("q")}, {"tab\there", ToBytes("t")}, {"abc.", ToBytes("d")}, {"sub/nul.txt", ToBytes("n")},
        {"a:b", ToBytes("c")}, {"ok.txt", ToBytes("o")}},
       std::nullopt, "unpack abc.001", 0, "abc.001: wrote ok.txt KnitCA1.tar\n",
       {"changetocon: abc.001: warning: member 'why?.txt' skipped: its name holds '?', which FAT, exFAT and Windows "
        "refuse in names\n",
        "changetocon: abc.001: warning: member $'tab\\x09here' skipped: its name holds the control character \\x09, "
        "which FAT, exFAT and Windows refuse in names\n",
        "changetocon: abc.001: warning: member 'abc.' skipped: 'abc.' ends in a dot, which Windows drops from names\n",
        "changetocon: abc.001: warning: member 'sub/nul.txt' skipped: 'nul.txt' is a device name on Windows\n",
        "changetocon: abc.001: warning: member 'a:b' skipped: its name holds ':', which FAT, exFAT and Windows refuse in "
        "names\n"}},
      {"names unpack refuses are members like any other to list and convert",
       {{"CON.SET", ToBytes("s")}, {"why?.ppp", ToBytes("p")}}, std::nullopt, "list abc.001", 0,
       "abc.001:\n  CON.SET     1  settings -> abc.set\n  'why?.ppp'  1  ppp -> abc.ppp\n"
       "abc.001: 0 rows, 0 rows with yarn carriers, 0 parameter records, 0 control records, no .dst\n",
       {}},
      {"control characters in names",
       {{"a.SET", ToBytes("s")}, {"b\x1b]0;title\x07.SET", ToBytes("t")}, {"new\nline", ToBytes("n")}},
       std::nullopt, "list abc.001", 0,
       "abc.001:\n  a.SET                     1  settings -> abc.set\n"
       "  $'b\\x1b]0;title\\x07.SET'  1  settings, second of its kind: ignored\n"
       "  $'new\\x0aline'            1  ignored\nabc.001: 0 rows, 0 rows with yarn carriers, 0 parameter records, 0 control records, no .dst\n",
       {"member $'b\\x1b]0;title\\x07.SET' is a second member"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder for each case, apart from the fixture's dir_: a file "ppp" beside the package is
    // taken up although the command line does not name it, so one left by an earlier case would
    // change the next.
    TempDir dir;
    testing::WriteFile(dir / c.packageName, testing::BuildPackage(c.package));
    if (c.ppp) testing::WriteFile(dir / "ppp", *c.ppp);
    const CliRun run = RunCli(dir, c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    for (const std::string& piece : c.errHas) EXPECT_NE(run.err.find(piece), std::string::npos) << run.err;
    // The raw escape byte from a member name must not reach the terminal. stdout needs no such
    // check, being compared whole above.
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  }
  // The collision of ppp.001 and ppp once more, this time for the files left on disk.
  TempDir dir;
  testing::WriteFile(dir / "ppp.001", testing::BuildPackage({{"a.SET", ToBytes("mine")}}));
  testing::WriteFile(dir / "ppp", otherPackage);
  const CliRun run = RunCli(dir, "convert ppp.001");
  ASSERT_EQ(run.status, 0);
  // Once warned that it replaced its own outputs.
  EXPECT_EQ(run.err.find("writes the same files as"), std::string::npos) << run.err;
  EXPECT_EQ(testing::ReadFile(dir / "ppp.set"), ToBytes("mine"));
  // The complete folder: the two inputs and one output, with no temporary or lock file beside
  // them.
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"ppp", "ppp.001", "ppp.set"}));
}

// Names made on a Chinese PC are GBK bytes: changetocon.exe's unpack
// aborted at the first ("terminate called after throwing ... Cannot convert
// character sequence", exit 3), leaving its lock file and temporaries.
// Every command takes them: list and convert show them escaped, unpack
// writes them as the platform reads them (Windows: in its code page).
TEST_F(Cli, NamesFromAChinesePcAreListedConvertedAndUnpacked) {
  testing::WriteFile(dir_ / "names.001", testing::BuildPackage({{"\xB2\xE2\xCA\xD4.SET", ToBytes("settings")},  // 测试 in GBK
                                                                {"\x81\x20x.txt", ToBytes("n")},  // no text in GBK
                                                                {"plain.txt", ToBytes("p")}}));
  CliRun run = RunCli(dir_, "list names.001");
  EXPECT_EQ(run.status, 0) << run.err;
  // Names with bytes outside ASCII appear in $'...' form, each such byte as \xNN, and the column
  // width follows the escaped form: the first name takes 23 characters, so the others are padded
  // to 23.
  EXPECT_EQ(run.out, "names.001:\n"
                     "  $'\\xb2\\xe2\\xca\\xd4.SET'  8  settings -> names.set\n"
                     "  $'\\x81 x.txt'            1  ignored\n"
                     "  plain.txt                1  ignored\n"
                     "names.001: 0 rows, 0 rows with yarn carriers, 0 parameter records, 0 control records, no .dst\n");
  run = RunCli(dir_, "convert names.001");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "names.001: wrote names.set\n");
  run = RunCli(dir_, "unpack names.001");
  EXPECT_EQ(run.status, 0) << run.err;
  // Outside Windows a file name is just bytes, so both odd names are written unchanged and only
  // their display is escaped.
  std::optional<std::string> wrote = "names.001: wrote $'\\xb2\\xe2\\xca\\xd4.SET' $'\\x81 x.txt' plain.txt KnitCA1.tar\n";
  std::string warning;
#ifdef _WIN32
  wrote.reset();  // for a code page without an expectation here: only that it ends well
  // In GBK the first name decodes and is reported as UTF-8. In the second, 0x81 opens a two-byte
  // character that 0x20 cannot complete, so that member is skipped with a warning.
  if (NameCodePage() == 936) {
    wrote = "names.001: wrote \xE6\xB5\x8B\xE8\xAF\x95.SET plain.txt KnitCA1.tar\n";  // 测试.SET
    warning = "changetocon: names.001: warning: member $'\\x81 x.txt' skipped: its name is neither UTF-8 nor text in "
              "this system's code page 936\n";
  } else if (NameCodePage() == 1252) {
    // Code page 1252 reads one character per byte, so both names decode: B2 E2 CA D4 become four
    // accented or raised characters. Byte 81 becomes the control character U+0081, in UTF-8 C2 81,
    // which is shown escaped. Nothing is skipped, so no warning is expected.
    wrote = "names.001: wrote \xC2\xB2\xC3\xA2\xC3\x8A\xC3\x94.SET $'\\xc2\\x81 x.txt' plain.txt KnitCA1.tar\n";
  }
#endif
  if (wrote) {
    EXPECT_EQ(run.out, *wrote);
    EXPECT_EQ(run.err, warning);
  }
  // No lock file or temporary left behind.
  for (const std::string& name : dir_.FileNames()) EXPECT_NE(name.front(), '.') << name;
}

#ifndef _WIN32
// Runs a shell command line in the fixture's folder; the exit status and stderr.
std::pair<int, std::string> Shell(const TempDir& dir, const std::string& line) {
  // The redirection belongs to the last command of `line` alone, which must therefore be the tool
  // itself. The folder is put in single quotes, so its path must not contain one.
  const std::string command = "cd '" + dir.path().string() + "' && " + line + " 2> shell.err";
  const int raw = std::system(command.c_str());
  const Bytes err = testing::ReadFile(dir / "shell.err");
  fs::remove(dir / "shell.err");
  // -1 stands for a shell that did not exit by itself, and no exit status can equal it.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(err.begin(), err.end())};
}

TEST_F(Cli, WriteErrorOnStandardOutputFailsTheCommand) {
  const std::string cli = std::getenv("CHANGETOCON_CLI");
  for (const char* command : {"list good.001", "convert good.001", "unpack -o . good.001"}) {
    SCOPED_TRACE(command);
    // On Linux every write to /dev/full fails with ENOSPC. Output this short may sit in a buffer
    // until the end, so the failure may show only when the stream is flushed.
    const auto [status, err] = Shell(dir_, "'" + cli + "' " + command + " > /dev/full");
    EXPECT_EQ(status, 2);
    // Compared whole: the error is reported once, with nothing else on stderr.
    EXPECT_EQ(err, "changetocon: write error: No space left on device\n");
  }
}

TEST_F(Cli, FileSizeLimitIsAFailureNamingTheOutputNotASignal) {
  const std::string cli = std::getenv("CHANGETOCON_CLI");
  // The output needs 65536 bytes, while the limit below allows 16 * 1024 = 16384, so writing
  // big.set must fail partway. The package itself is written by the test process, which the
  // shell's limit does not affect.
  testing::WriteFile(dir_ / "big.001", testing::BuildPackage({{"a.SET", Bytes(64 * 1024, 's')}}));
  // ulimit -f counts blocks of 1024 bytes.
  const auto [status, err] = Shell(dir_, "ulimit -f 16; '" + cli + "' convert big.001");
  // By default, crossing the limit raises SIGXFSZ and ends the process; Shell would then return -1
  // or the shell's 128 plus the signal number, not 2.
  EXPECT_EQ(status, 2);
  EXPECT_EQ(err, "changetocon: big.001: cannot write big.set: File too large\n");
  // No partly written output may remain under the final name.
  EXPECT_FALSE(fs::exists(dir_ / "big.set"));
}
#endif

}  // namespace
}  // namespace changetocon
