// Member names as archivers spell them: UTF-8, or the ANSI code page of the
// Windows PC that made the archive (GBK on a Chinese one). On Windows the
// name's file is named by its text in that code page; on Linux by its bytes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Changetocon/core/MemberNameText.h"
#include "Changetocon/core/Utf8Text.h"

namespace changetocon {
namespace {

std::string Utf8(const std::u8string& text) { return std::string(text.begin(), text.end()); }

TEST(IsUtf8Text, TakesOnlyStrictUtf8) {
  const struct {
    std::string text;
    bool utf8;
  } cases[] = {
      {"", true},
      {"plain.txt", true},
      {Utf8(u8"测试.txt"), true},
      {"\xF0\x9F\x98\x80", true},          // U+1F600
      {"\xB2\xE2\xCA\xD4.txt", false},     // 测试 in GBK
      {"\xC0\xAF", false},                 // an overlong '/'
      {"\xED\xA0\x80", false},             // a surrogate
      {"\xF4\x90\x80\x80", false},         // past U+10FFFF
      {"cut\xE6\xB5", false},              // a sequence cut short
      {"\x80", false},                     // a continuation byte alone
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8Text(c.text), c.utf8) << ::testing::PrintToString(c.text);
}

TEST(MemberNameText, Utf8NamesAreTakenAsTheyAre) {
  EXPECT_EQ(MemberNameText(Utf8(u8"针织/花样.CNT")), Utf8(u8"针织/花样.CNT"));
  EXPECT_EQ(MemberNameText("plain.txt"), "plain.txt");
}

#ifdef _WIN32
// Windows: a name that is not UTF-8 is read in the system's code page, the
// one Windows' archivers wrote it in; nothing when it is no text there.
TEST(MemberNameText, OtherNamesAreReadInTheSystemsCodePage) {
  const std::string gbk = "\xB2\xE2\xCA\xD4.txt";
  EXPECT_EQ(MemberNameText(gbk), Utf8FromCodePage(gbk, NameCodePage()));
  if (NameCodePage() == 936) {
    EXPECT_EQ(MemberNameText(gbk), Utf8(u8"测试.txt"));
    EXPECT_EQ(MemberNameText("\x81\x20.txt"), std::nullopt);
  }
}

// Each code page given explicitly, whatever the system's (Wine's is 1252
// unless its locale says otherwise).
TEST(Utf8FromCodePage, ReadsEachCodePageAndRefusesWhatIsNoCharacterThere) {
  const struct {
    unsigned codePage;
    std::string bytes;
    std::optional<std::string> text;
  } cases[] = {
      {936, "\xB2\xE2\xCA\xD4.txt", Utf8(u8"测试.txt")},  // GBK
      {936, "\x81\x20.txt", std::nullopt},                 // a lead byte with no trail byte after it
      {936, "a\x81", std::nullopt},                        // the name ends after a lead byte
      {932, "\x83\x5C.txt", Utf8(u8"ソ.txt")},             // Shift-JIS: a trail byte 0x5C is no backslash
      {20932, "\xC6\xFC\xCB\xDC", Utf8(u8"日本")},         // EUC-JP
      {866, "\x8F\xE0\xA8\xA2\xA5\xE2", Utf8(u8"Привет")}, // DOS Cyrillic
      {20866, "\xF0\xD2\xC9\xD7\xC5\xD4", Utf8(u8"Привет")},  // KOI8-R
      {1252, "caf\xE9", Utf8(u8"café")},
      {1252, "plain", "plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FromCodePage(c.bytes, c.codePage), c.text)
        << "code page " << c.codePage << ": " << ::testing::PrintToString(c.bytes);
  }
}
#else
// Linux: a name is bytes, and any bytes name a file.
TEST(MemberNameText, OtherNamesAreTheirBytes) {
  EXPECT_EQ(MemberNameText("\xB2\xE2\xCA\xD4.txt"), "\xB2\xE2\xCA\xD4.txt");
  EXPECT_EQ(MemberNameText("\x81\x20.txt"), "\x81\x20.txt");
}
#endif

}  // namespace
}  // namespace changetocon
