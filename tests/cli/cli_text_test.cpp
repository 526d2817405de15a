// The command line's text helpers: names shown escaped, wildcards matched
// as Windows matches file names.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli/ConsoleStream.h"
#include "cli/Escape.h"
#include "cli/PackageArguments.h"

namespace changetocon::cli {
namespace {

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

}  // namespace
}  // namespace changetocon::cli
