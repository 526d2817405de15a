// The command line's text helpers: names shown escaped, wildcards matched
// as Windows matches file names.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace changetocon::cli
