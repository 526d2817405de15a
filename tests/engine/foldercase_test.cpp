// Names compared as the folder compares them: the probe, and the folding of
// names by the rule it gives.
#include <gtest/gtest.h>

#include "Changetocon/core/PathText.h"
#include "Changetocon/write/FolderCase.h"
#include "Changetocon/write/OutputNames.h"
#include "tests/support/PackageBuilder.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The test machine's temporary folder: ext4 or tmpfs on Linux, which tell
// case apart; NTFS on Windows (and Wine's view of Linux), which does not.
TEST(FolderNameCase, TemporaryFolderAnswersAsItsVolumeDoesAndKeepsNoProbe) {
  TempDir dir;
#ifdef _WIN32
  constexpr NameCase expected = NameCase::Insensitive;
#else
  constexpr NameCase expected = NameCase::Sensitive;
#endif
  EXPECT_EQ(FolderNameCase(dir.path()), expected);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // A folder the run would make takes its parent's answer.
  EXPECT_EQ(FolderNameCase(dir / "new" / "deeper"), expected);
  EXPECT_FALSE(fs::exists(dir / "new"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

#ifndef _WIN32
// A folder that takes no new file is judged by an entry of its own.
TEST(FolderNameCase, FolderThatTakesNoFileIsJudgedByItsEntries) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  TempDir dir;
  fs::create_directory(dir / "ro");
  testing::WriteFile(dir / "ro" / "Abc.txt", testing::ToBytes("x"));
  ASSERT_EQ(chmod((dir / "ro").c_str(), 0555), 0);
  EXPECT_EQ(FolderNameCase(dir / "ro"), NameCase::Sensitive);
  fs::create_directory(dir / "empty");
  ASSERT_EQ(chmod((dir / "empty").c_str(), 0555), 0);
  // Nothing tells: the rule that loses no file.
  EXPECT_EQ(FolderNameCase(dir / "empty"), NameCase::Insensitive);
  chmod((dir / "ro").c_str(), 0755);
  chmod((dir / "empty").c_str(), 0755);
}
#endif

TEST(FolderNameCase, TestSwitchDecidesForEveryFolder) {
  TempDir dir;
  SetFolderNameCaseForTesting(NameCase::AsciiInsensitive);
  EXPECT_EQ(FolderNameCase(dir.path()), NameCase::AsciiInsensitive);
  SetFolderNameCaseForTesting(std::nullopt);
  EXPECT_NE(FolderNameCase(dir.path()), NameCase::AsciiInsensitive);
}

TEST(FoldNameCase, LettersOfEveryScriptWithCaseAndNothingElse) {
  struct Case {
    std::string_view name;
    std::string_view ascii;  // AsciiInsensitive
    std::string_view full;   // Insensitive
    bool utf8 = true;
  };
  const Case cases[] = {
      {"abc.con", "ABC.CON", "ABC.CON"},
      {"A1_b-z.~", "A1_B-Z.~", "A1_B-Z.~"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9", "\xC3\x89T\xC3\x89"},  // été -> éTé, ÉTÉ
      {"\xC3\xBF", "\xC3\xBF", "\xC5\xB8"},                              // ÿ -> Ÿ
      {"\xC3\xB7\xC3\x9F", "\xC3\xB7\xC3\x9F", "\xC3\xB7\xC3\x9F"},      // ÷ß: no capital of their own
      {"\xC5\xBE\xC5\x88\xC4\xB3", "\xC5\xBE\xC5\x88\xC4\xB3", "\xC5\xBD\xC5\x87\xC4\xB2"},  // žňĳ -> ŽŇĲ
      {"\xC4\xB1\xC5\xBF", "\xC4\xB1\xC5\xBF", "\xC4\xB1\xC5\xBF"},      // ıſ: volumes disagree, kept
      {"\xCE\xAC\xCF\x83\xCF\x82", "\xCE\xAC\xCF\x83\xCF\x82", "\xCE\x86\xCE\xA3\xCF\x82"},  // άσς -> ΆΣς
      {"\xD1\x8F\xD1\x91", "\xD1\x8F\xD1\x91", "\xD0\xAF\xD0\x81"},      // яё -> ЯЁ
      {"\xEF\xBD\x81", "\xEF\xBD\x81", "\xEF\xBC\xA1"},                  // full-width a -> A
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},  // 中文
      {"a\xFF" "b\xC3", "A\xFF" "B\xC3", "A\xFF" "B\xC3", false},               // not UTF-8: kept
      {"\xE0\x80\xA1" "a", "\xE0\x80\xA1" "A", "\xE0\x80\xA1" "A", false},      // an overlong form: kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FoldNameCase(std::string(c.name), NameCase::Sensitive), c.name);
    EXPECT_EQ(FoldNameCase(std::string(c.name), NameCase::AsciiInsensitive), c.ascii);
    EXPECT_EQ(FoldNameCase(std::string(c.name), NameCase::Insensitive), c.full);
  }
  // The same in the platform's own units (UTF-16 on Windows): a name and
  // its folded form are one file where case is folded, two where it is not.
  for (const Case& c : cases) {
    if (!c.utf8) continue;  // no UTF-16 form
    SCOPED_TRACE(c.name);
    const NativeName name = PathFromUtf8(std::string(c.name)).native();
    const NativeName full = PathFromUtf8(std::string(c.full)).native();
    EXPECT_EQ(SameFileKey(name, NameCase::Insensitive), SameFileKey(full, NameCase::Insensitive));
    EXPECT_EQ(SameFileKey(name, NameCase::Sensitive) == SameFileKey(full, NameCase::Sensitive), c.name == c.full);
  }
}

}  // namespace
}  // namespace changetocon
