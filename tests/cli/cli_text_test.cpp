// The command line's text helpers: names shown escaped and quoted, wildcards
// matched as Windows matches file names, text fitted to a terminal's width,
// the report's lines for removed files and settled sets, unpack's subfolders.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/ConsoleStream.h"
#include "cli/Escape.h"
#include "cli/Messages.h"
#include "cli/PackageArguments.h"
#include "cli/Printing.h"
#include "cli/ProgressLine.h"
#include "cli/TextWidth.h"
#include "cli/UnpackFolders.h"
#include "frontend/WarningGroups.h"

namespace changetocon::cli {
namespace {

// A name that is no text in Windows' code page, and a fault of the tool
// itself, in the command line's words rather than the system's.
TEST(Messages, NameNoTextInTheCodePageAndUnexpectedFault) {
  EXPECT_EQ(DescribeWarning(Warning{.kind = WarningKind::MemberNotWritten, .member = "\x81 x.txt", .count = 936,
                                    .osError = EILSEQ, .osReason = "Illegal byte sequence"}),
            "warning: member $'\\x81 x.txt' skipped: its name is neither UTF-8 nor text in this system's code page 936");
  EXPECT_EQ(DescribeProblem(Problem{.kind = ErrorKind::Unexpected, .osReason = "bad_function_call"}),
            "unexpected fault of changetocon; nothing written: bad_function_call");
}

// An exception that reached main() is said on stderr, escaped, and fails
// the run with 2; it was an abort ("terminate called after throwing").
TEST(ReportUnexpectedFault, SaysTheFaultEscapedAndFails) {
  const struct {
    std::exception_ptr fault;
    std::string said;
  } cases[] = {
      {std::make_exception_ptr(std::runtime_error("broken\x1b[2J")),
       "changetocon: unexpected fault of changetocon; stopped: broken\\x1b[2J\n"},
      {std::make_exception_ptr(42), "changetocon: unexpected fault of changetocon; stopped\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream err;
    std::streambuf* const previous = std::cerr.rdbuf(err.rdbuf());
    const int status = ReportUnexpectedFault(c.fault);
    std::cerr.rdbuf(previous);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err.str(), c.said);
  }
}

TEST(EscapeName, ControlCharactersAndStrayBytesBecomeHex) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"plain.CNT", "plain.CNT"},
      {"花样.001", "花样.001"},                              // UTF-8 stays as it is
      {"a\nb\rc\td\x1b[2J\x7f", "a\\x0ab\\x0dc\\x09d\\x1b[2J\\x7f"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\xbb\xa8\xd1\xf9.SET", "\\xbb\\xa8\\xd1\\xf9.SET"},  // GBK, not UTF-8
      {"cut\xe8\x8a", "cut\\xe8\\x8a"},                       // a sequence cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                             // an overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                    // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},           // past U+10FFFF
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},               // U+1F600
      {"csi\xc2\x9b" "2J", "csi\\xc2\\x9b2J"},                 // a C1 control
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},                           // U+00A0 is printable
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeName(c.name), c.shown) << c.shown;
}

// A name with a space once came out bare ("wrote 我的 花型/毛衣 前片 01.con"),
// which no script can split; quoted as ls quotes, a shell reads it back.
TEST(QuoteName, QuotesAsLsDoesOnATerminal) {
  struct Case {
    std::string name;
    std::string shown;
    std::string always;  // inside a sentence
  };
  const Case cases[] = {
      {"plain.CNT", "plain.CNT", "'plain.CNT'"},
      {"花样.001", "花样.001", "'花样.001'"},
      {"a-b_c,d+e%f@g:h.001", "a-b_c,d+e%f@g:h.001", "'a-b_c,d+e%f@g:h.001'"},
      {"我的 花型/毛衣 前片 01.con", "'我的 花型/毛衣 前片 01.con'", "'我的 花型/毛衣 前片 01.con'"},
      {"   ", "'   '", "'   '"},
      {"", "''", "''"},
      {"it's.001", "\"it's.001\"", "\"it's.001\""},
      {"it's $HOME", "'it'\\''s $HOME'", "'it'\\''s $HOME'"},
      {"say \"hi\".SET", "'say \"hi\".SET'", "'say \"hi\".SET'"},
      {"a*b?[c]", "'a*b?[c]'", "'a*b?[c]'"},
      {"x;rm -rf ~", "'x;rm -rf ~'", "'x;rm -rf ~'"},
      {"#1.001", "'#1.001'", "'#1.001'"},
      {"~x", "'~x'", "'~x'"},
      {"a#b~c", "a#b~c", "'a#b~c'"},                        // special only where a word starts
      {"a\nb", "$'a\\x0ab'", "$'a\\x0ab'"},               // a byte for byte way back in bash
      {"tab\there", "$'tab\\x09here'", "$'tab\\x09here'"},
      {"\x1b[2J it's", "$'\\x1b[2J it\\'s'", "$'\\x1b[2J it\\'s'"},
      {"\xbb\xa8 x", "$'\\xbb\\xa8 x'", "$'\\xbb\\xa8 x'"},   // GBK, not UTF-8
      {"csi\xc2\x9b", "$'csi\\xc2\\x9b'", "$'csi\\xc2\\x9b'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteName(c.name), c.shown) << c.shown;
    EXPECT_EQ(QuoteNameAlways(c.name), c.always) << c.shown;
  }
#ifdef _WIN32
  // The folder separator of a Windows path is no shell character there.
  EXPECT_EQ(QuoteName("out\\a.con"), "out\\a.con");
  EXPECT_EQ(QuoteName("out\\a b.con"), "'out\\a b.con'");
#else
  // A literal "\x0a" and a line feed never look alike.
  EXPECT_EQ(QuoteName("a\\x0ab"), "'a\\x0ab'");
  EXPECT_EQ(QuoteName("a\\b\n"), "$'a\\\\b\\x0a'");
#endif
}

TEST(DisplayWidth, CountsColumnsNotBytes) {
  struct Case {
    std::string text;
    std::size_t columns;
  };
  const Case cases[] = {
      {"", 0},
      {"abc.001", 7},
      {"花样.001", 8},                 // two wide characters
      {"ｶﾀｶﾅ", 4},                      // half-width forms are narrow
      {"ＡＢ", 4},                      // full-width forms are wide
      {"한글", 4},
      {"e\xcc\x81", 1},               // e and a combining acute accent
      {"\xf0\x9f\x98\x80", 2},      // an emoji
      {"\xe8\x8a", 2},                // a sequence cut short: each byte one column
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.columns) << c.text;
}

TEST(CutInMiddle, KeepsBothEndsAndWholeCharacters) {
  struct Case {
    std::string text;
    std::size_t columns;
    std::string cut;
  };
  const Case cases[] = {
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghij", 9, "abc...hij"},
      {"abcdefghij", 8, "ab...hij"},
      {"abcdefghij", 5, "a...j"},
      {"abcdefghij", 4, ""},
      {"花样花样花样.001", 11, "花样....001"},
      {"花样花样花样", 9, "花...样"},           // a column short rather than half a character
      {"e\xcc\x81" "eeeee\xcc\x81", 5, "e\xcc\x81...e\xcc\x81"},
      {"abcde\xcc\x81" "f", 5, "a...f"},  // no accent left without its letter
  };
  for (const Case& c : cases) {
    const std::string cut = CutInMiddle(c.text, c.columns);
    EXPECT_EQ(cut, c.cut) << c.text << " in " << c.columns;
    EXPECT_LE(DisplayWidth(cut), c.columns) << c.text << " in " << c.columns;
  }
}

// A progress line wider than the terminal wraps, and each "\r" then leaves
// a line behind: in a 40-column terminal every update did.
TEST(ProgressText, FitsOneColumnLessThanTheTerminal) {
  const std::string ascii = "patterns/2026/autumn/cardigan-front-left-017.001";      // 48 columns
  const std::string chinese = "花型/二零二六年秋季/开衫/左前片第十七号样品.001";  // 47 columns
  struct Case {
    std::string name;
    std::size_t terminal;
    std::string shown;
  };
  const Case cases[] = {
      {ascii, 20, "[37/200] pat....001"},
      {ascii, 40, "[37/200] patterns/2026...t-left-017.001"},
      {ascii, 80, "[37/200] " + ascii},
      {ascii, 200, "[37/200] " + ascii},
      {chinese, 20, "[37/200] 花....001"},  // 18 columns: 型 would make 20
      {chinese, 40, "[37/200] 花型/二零二六...十七号样品.001"},
      {chinese, 80, "[37/200] " + chinese},
      {chinese, 200, "[37/200] " + chinese},
      {ascii, 15, "[37/200] p...1"},
      {ascii, 14, "[37/200]"},
      {ascii, 9, "[37/200]"},
      {ascii, 8, ""},
      {ascii, 1, ""},
      {ascii, 0, ""},
      {"a", 12, "[37/200] a"},
  };
  for (const Case& c : cases) {
    const std::string shown = ProgressText(37, 200, c.name, c.terminal);
    EXPECT_EQ(shown, c.shown) << c.name << " at " << c.terminal;
    if (c.terminal > 0) {
      EXPECT_LE(DisplayWidth(shown), c.terminal - 1) << c.name << " at " << c.terminal;
    }
  }
}

TEST(ChooseColumns, TheTerminalThenColumnsThen80) {
  struct Case {
    std::optional<std::size_t> reported;
    const char* variable;
    std::size_t columns;
  };
  const Case cases[] = {
      {40, "120", 40},     {1, nullptr, 1},    {0, "120", 120},  // a terminal of 0 columns tells nothing
      {std::nullopt, "120", 120}, {std::nullopt, nullptr, 80}, {std::nullopt, "", 80},
      {std::nullopt, "0", 80},    {std::nullopt, "-5", 80},    {std::nullopt, "12x", 80},
      {std::nullopt, "99999999999999999999", 80},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseColumns(c.reported, c.variable), c.columns)
        << (c.reported ? std::to_string(*c.reported) : "none") << " " << (c.variable ? c.variable : "unset");
}

TEST(ProgressLine, BlanksWhatALongerLineLeftWithinTheWidth) {
  std::ostringstream out;
  std::size_t columns = 40;
  int asked = 0;
  {
    ProgressLine line(true, &out, [&] {
      ++asked;
      return columns;
    });
    line.Show(1, 3, "a-rather-long-package-name.001");  // 30 columns
    line.Show(2, 3, "b.001");
    line.Clear();
    line.Show(3, 3, "c.001");
  }
  EXPECT_EQ(out.str(),
            "\r[1/3] a-rather-long-package-name.001"
            "\r[2/3] b.001" + std::string(36 - 11, ' ') +
            "\r" + std::string(11, ' ') + "\r"
            "\r[3/3] c.001"
            "\r" + std::string(11, ' ') + "\r");  // the destructor clears it
  EXPECT_GE(asked, 1);
}

TEST(ProgressLine, DrawsNothingInAOneColumnTerminal) {
  std::ostringstream out;
  {
    ProgressLine line(true, &out, [] { return std::size_t{1}; });
    line.Show(1, 2, "a.001");
    line.Clear();
  }
  EXPECT_EQ(out.str(), "");
}

#ifndef _WIN32
// After a resize the width is read again, and the blanks of a longer line
// stop short of the new last column.
TEST(ProgressLine, ReadsTheWidthAgainAfterAResize) {
  WatchTerminalSize();
  TakeTerminalResized();
  std::ostringstream out;
  std::size_t columns = 80;
  int asked = 0;
  ProgressLine line(true, &out, [&] {
    ++asked;
    return columns;
  });
  const std::string name(60, 'x');
  line.Show(1, 3, name);
  EXPECT_EQ(asked, 1);
  line.Show(2, 3, name);
  EXPECT_EQ(asked, 1) << "read again without a resize";
  columns = 20;
  ASSERT_EQ(std::raise(SIGWINCH), 0);
  out.str("");
  line.Show(3, 3, "y.001");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(out.str(), "\r[3/3] y.001" + std::string(19 - 11, ' '));
  line.Clear();
}
#endif

TEST(MatchesWildcard, StarQuestionMarkAndCase) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  const Case cases[] = {
      {"*.001", "abc.001", true},     {"*.001", "abc.001.bak", false}, {"*.001", ".001", true},
      {"?.001", "a.001", true},       {"?.001", "ab.001", false},      {"?.001", "花.001", true},
      {"A*.001", "abc.001", true},    {"*B*", "abc.001", true},        {"a*c*.001", "aXcYc.001", true},
      {"a*c.001", "abcd.001", false}, {"*", "", true},                 {"", "a", false},
      {"**x", "abx", true},           {"abc", "abc", true},            {"abc", "ab", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(WholeUtf8Length, HoldsBackOnlyAnUnfinishedCharacter) {
  struct Case {
    std::string text;
    std::size_t whole;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\xE8\x8A\xB1", 4},          // 花, whole
      {"a\xE8\x8A", 1},              // 花 without its last byte
      {"a\xE8", 1},                  // only its lead
      {"\xF0\x9F\x98\x80", 4},       // a four-byte character, whole
      {"x\xF0\x9F\x98", 1},          // ... without its last byte
      {"\xC3\xA9", 2},               // é
      {"a\xC3", 1},
      {"a\x80\x80\x80\x80", 5},      // stray continuation bytes pass
      {"a\xFF", 2},                  // a byte that leads nothing passes
  };
  for (const Case& c : cases) EXPECT_EQ(WholeUtf8Length(c.text), c.whole) << testing::PrintToString(c.text);
}

TEST(ConsoleBuffer, PassesWholeCharactersAtLineEndsAndFlush) {
  std::vector<std::string> passed;
  ConsoleBuffer buffer([&](std::string_view text) {
    passed.emplace_back(text);
    return true;
  });
  std::ostream out(&buffer);
  out << "\xE8\x8A\xB1\xE6\xA0\xB7.001: wrote";
  EXPECT_TRUE(passed.empty()) << "a line is passed at its end";
  out << " a.con\n";
  out.write("\xE8\x8A", 2);  // a character split across writes
  out.flush();
  out.write("\xB1", 1);
  out << std::flush;
  out << 'x' << '\n';
  const std::vector<std::string> expected = {"\xE8\x8A\xB1\xE6\xA0\xB7.001: wrote a.con\n", "\xE8\x8A\xB1",
                                             "x\n"};
  EXPECT_EQ(passed, expected);
  EXPECT_TRUE(out.good());
}

TEST(ConsoleBuffer, AFailedWriteFailsTheStream) {
  ConsoleBuffer buffer([](std::string_view) { return false; });
  std::ostream out(&buffer);
  out << "changetocon: x.001: No such file\n";
  EXPECT_TRUE(out.bad());
}

// The engine's reports name the outputs of a set it removed and the sets of
// killed runs it settled: worded here from hand-made reports.
TEST(ReportLines, RemovedFilesAreNamedInTheStyleOfTheWroteLine) {
  Report report;
  EXPECT_EQ(RemovedLine("p.001", report), "");
  report.written = {"p.con"};
  report.removed = {std::filesystem::path("out") / "p.dst", "my p.yar"};
  const std::string dst = QuoteName(PathToUtf8(std::filesystem::path("out") / "p.dst"));
  EXPECT_EQ(RemovedLine("p.001", report), "p.001: removed " + dst + " 'my p.yar'\n");
  EXPECT_EQ(RemovedLine("a b.001", report), "'a b.001': removed " + dst + " 'my p.yar'\n");
  // On stdout unless quiet, as the "wrote" line.
  for (const bool quiet : {false, true}) {
    std::ostringstream captured;
    std::streambuf* const kept = std::cout.rdbuf(captured.rdbuf());
    PrintRemoved("p.001", report, quiet);
    std::cout.rdbuf(kept);
    EXPECT_EQ(captured.str(), quiet ? "" : RemovedLine("p.001", report)) << quiet;
  }
}

// A group's line is its first warning's, naming its rows in the style of
// the line for one row.
TEST(WarningLines, AGroupNamesItsRowsAndCountsTheRest) {
  struct Case {
    std::vector<std::uint32_t> rows;
    std::string says;
  };
  const Case cases[] = {
      {{}, "warning: member 'a.YAR' comes before the row table (.CNT); its data does not reach the .con rows"},
      {{7}, "warning: 'a.YAR' row 7: yarn entry skipped (list number 20)"},
      {{7, 2}, "warning: 'a.YAR' rows 7 and 2: yarn entry skipped (list number 20)"},
      {{3, 5, 9, 12}, "warning: 'a.YAR' rows 3, 5, 9 and 12: yarn entry skipped (list number 20)"},
      {{3, 5, 9, 12, 14}, "warning: 'a.YAR' rows 3, 5, 9 and 2 more: yarn entry skipped (list number 20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    frontend::WarningGroup group{.first = {.kind = WarningKind::YarnEntrySkipped, .member = "a.YAR", .list = 20}, .rows = c.rows};
    if (c.rows.empty()) {
      group.first.kind = WarningKind::MemberBeforeRowTable;
    } else {
      group.first.row = c.rows.front();
    }
    EXPECT_EQ(DescribeWarningGroup(group), c.says);
    // One row: the line for the warning alone.
    if (c.rows.size() <= 1) {
      EXPECT_EQ(DescribeWarningGroup(group), DescribeWarning(group.first));
    }
  }
}

TEST(ReportLines, EachSettledSetIsOneLineOnStderr) {
  Report report;
  EXPECT_EQ(RecoveredLines(report), "");
  report.recovered = {{"out", RecoveryKind::Completed, 3},
                      {"my out", RecoveryKind::Undone, 4},
                      {"x", RecoveryKind::Completed, 1},
                      {"y", RecoveryKind::Undone, 1}};
  EXPECT_EQ(RecoveredLines(report),
            "changetocon: out: completed the set of an interrupted run (3 files)\n"
            "changetocon: 'my out': undid the set of an interrupted run (its 4 temporary files removed)\n"
            "changetocon: x: completed the set of an interrupted run (1 file)\n"
            "changetocon: y: undid the set of an interrupted run (its 1 temporary file removed)\n");
  for (const bool quiet : {false, true}) {
    std::ostringstream captured;
    std::streambuf* const kept = std::cerr.rdbuf(captured.rdbuf());
    PrintRecovered(report, quiet);
    std::cerr.rdbuf(kept);
    EXPECT_EQ(captured.str(), quiet ? "" : RecoveredLines(report)) << quiet;
  }
}

TEST(SubfolderName, TheNameUpToItsLastDotElseTheWholeName) {
  struct Case {
    std::string package;
    bool beside;
    std::string subfolder;
  };
  const Case cases[] = {
      {"x.001", true, "x"},         {"x.001", false, "x"},       {"a.b.001", true, "a.b"},
      {"花型.001", true, "花型"},   {"pattern", false, "pattern"}, {"pattern", true, "pattern.d"},
      {".001", true, ".001.d"},     {".001", false, ".001"},     {"x.", true, "x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PathToUtf8(SubfolderName(PathFromUtf8(c.package), c.beside)), c.subfolder) << c.package << " " << c.beside;
}

}  // namespace
}  // namespace changetocon::cli
