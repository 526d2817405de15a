// The text catalog: every text in both languages with the same
// placeholders; the language chosen from the system, the setting and the
// command line in that order; the window's command line; and the model's
// texts in English where the window is English.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/form/Catalog.h"
#include "app/form/CommandLine.h"
#include "app/form/Messages.h"
#include "app/form/ResultTexts.h"

namespace changetocon::form {
namespace {

// The numbered placeholders of a text: "{1}", "{2}"…
std::multiset<int> Placeholders(std::string_view text) {
  std::multiset<int> found;
  for (std::size_t at = 0; at + 2 < text.size(); ++at) {
    if (text[at] == '{' && text[at + 1] >= '1' && text[at + 1] <= '9' && text[at + 2] == '}') {
      found.insert(text[at + 1] - '0');
    }
  }
  return found;
}

// The plural markers of a text: "{1s}"…
std::set<int> PluralMarkers(std::string_view text) {
  std::set<int> found;
  for (std::size_t at = 0; at + 3 < text.size(); ++at) {
    if (text[at] == '{' && text[at + 1] >= '1' && text[at + 1] <= '9' && text[at + 2] == 's' && text[at + 3] == '}') {
      found.insert(text[at + 1] - '0');
    }
  }
  return found;
}

bool HasChinese(std::string_view text) {
  // Every CJK ideograph and CJK punctuation mark in UTF-8 starts with 0xE3-0xE9.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xE3 && byte <= 0xE9) return true;
  }
  return false;
}

TEST(CatalogTest, EveryTextExistsInBothLanguagesWithTheSamePlaceholders) {
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const auto id = static_cast<TextId>(i);
    const std::string_view chinese = Pattern(Language::Chinese, id);
    const std::string_view english = Pattern(Language::English, id);
    SCOPED_TRACE("text " + std::to_string(i) + ": " + std::string(chinese));
    EXPECT_FALSE(chinese.empty());
    EXPECT_FALSE(english.empty());
    EXPECT_EQ(Placeholders(chinese), Placeholders(english)) << english;
    // A placeholder is used once in a text: the numbers run 1, 2, … without a gap.
    const std::multiset<int> numbers = Placeholders(chinese);
    int expected = 1;
    for (const int number : numbers) EXPECT_EQ(number, expected++) << chinese;
    // An English text holds no Chinese left untranslated.
    EXPECT_FALSE(HasChinese(english)) << english;
    // A plural's "s" follows a count the text holds; Chinese has no plurals.
    EXPECT_TRUE(PluralMarkers(chinese).empty()) << chinese;
    for (const int counted : PluralMarkers(english)) EXPECT_EQ(numbers.count(counted), 1u) << english;
  }
}

TEST(CatalogTest, FormTextsAreChineseAndEnglish) {
  // The package filter's name is the one Chinese text without Chinese in it.
  for (const TextId id : {TextId::PathLabel, TextId::Browse, TextId::Convert, TextId::Cancel, TextId::TablesGroup,
                          TextId::StitchTable, TextId::SpeedTable, TextId::OutputToggle, TextId::OutputChoose}) {
    EXPECT_TRUE(HasChinese(Pattern(Language::Chinese, id))) << Pattern(Language::Chinese, id);
    EXPECT_NE(Pattern(Language::Chinese, id), Pattern(Language::English, id));
  }
  EXPECT_EQ(Pattern(Language::Chinese, TextId::StitchTable), "度目");
  EXPECT_EQ(Pattern(Language::English, TextId::StitchTable), "Stitch table");
}

struct SayCase {
  std::string name;
  TextId id;
  std::vector<std::string> values;
  std::string chinese;
  std::string english;
};

class Says : public ::testing::TestWithParam<SayCase> {};

TEST_P(Says, FillsNumberedPlaceholders) {
  const SayCase& c = GetParam();
  std::vector<std::string_view> views(c.values.begin(), c.values.end());
  const auto say = [&](Language language) {
    switch (views.size()) {
      case 0:
        return Say(language, c.id);
      case 1:
        return Say(language, c.id, {views[0]});
      case 2:
        return Say(language, c.id, {views[0], views[1]});
      default:
        return Say(language, c.id, {views[0], views[1], views[2]});
    }
  };
  EXPECT_EQ(say(Language::Chinese), c.chinese);
  EXPECT_EQ(say(Language::English), c.english);
}

INSTANTIATE_TEST_SUITE_P(
    CatalogTest, Says,
    ::testing::Values(
        SayCase{"NoPlaceholder", TextId::Browse, {}, "浏览", "Browse…"},
        // The values go where their numbers stand, whatever the order in the sentence.
        SayCase{"OrderOfTheLanguage", TextId::OutOfMemoryInMember, {"a.001", "成员 X"}, "内存不足，无法处理文件 a.001 的成员 X",
                "Not enough memory to process 成员 X of file a.001"},
        SayCase{"ThreeValues", TextId::ConvertingOneOf, {"2", "5", "b.001"}, "正在转换 2/5：b.001……",
                "Converting 2/5: b.001…"},
        // A value that looks like a placeholder is copied, never filled again.
        SayCase{"ValueWithBraces", TextId::CannotOpenFile, {"{2}.001", "x"}, "无法打开文件 {2}.001",
                "Cannot open file {2}.001"},
        // A placeholder with no value stays as written.
        SayCase{"MissingValue", TextId::WithReason, {"a"}, "a（{2}）", "a ({2})"},
        // English counts take a plural "s" but for one.
        SayCase{"OneWarning", TextId::WarningCount, {"1"}, "1 条警告", "1 warning"},
        SayCase{"TwoWarnings", TextId::WarningCount, {"2"}, "2 条警告", "2 warnings"},
        SayCase{"ElevenWarnings", TextId::WarningCount, {"11"}, "11 条警告", "11 warnings"},
        SayCase{"NoWarnings", TextId::WarningCount, {"0"}, "0 条警告", "0 warnings"},
        SayCase{"EachCountItsOwnPlural", TextId::RecordCounts, {"1", "3"}, "参数记录 1 条，控制记录 3 条，",
                "1 parameter record, 3 control records, "}),
    [](const ::testing::TestParamInfo<SayCase>& info) { return info.param.name; });

struct LocaleCase {
  std::string locale;
  std::optional<Language> language;
};

class LocaleLanguage : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleLanguage, IsTheLocalesLanguage) {
  EXPECT_EQ(LanguageOfLocale(GetParam().locale), GetParam().language) << GetParam().locale;
}

INSTANTIATE_TEST_SUITE_P(CatalogTest, LocaleLanguage,
                         ::testing::Values(LocaleCase{"zh_CN.UTF-8", Language::Chinese},
                                           LocaleCase{"zh_TW.Big5", Language::Chinese},
                                           LocaleCase{"zh", Language::Chinese},
                                           LocaleCase{"zh@pinyin", Language::Chinese},
                                           LocaleCase{"en_US.UTF-8", Language::English},
                                           LocaleCase{"de_DE", Language::English},
                                           // "zhx" is not Chinese, only "zh" is.
                                           LocaleCase{"zhx_XX", Language::English},
                                           LocaleCase{"C", std::nullopt}, LocaleCase{"C.UTF-8", std::nullopt},
                                           LocaleCase{"POSIX", std::nullopt}, LocaleCase{"", std::nullopt}));

TEST(CatalogTest, FirstLocaleVariableSetDecides) {
  // LC_ALL over LC_MESSAGES over LANG; an empty variable counts as not set.
  EXPECT_EQ(LanguageOfLocaleVariables("en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8"), Language::English);
  EXPECT_EQ(LanguageOfLocaleVariables(nullptr, "zh_CN.UTF-8", "en_US.UTF-8"), Language::Chinese);
  EXPECT_EQ(LanguageOfLocaleVariables("", "", "en_GB.UTF-8"), Language::English);
  EXPECT_EQ(LanguageOfLocaleVariables(nullptr, nullptr, "zh_CN.GB18030"), Language::Chinese);
  EXPECT_EQ(LanguageOfLocaleVariables(nullptr, nullptr, nullptr), std::nullopt);
  // A C locale names no language: a later variable does not speak over it.
  EXPECT_EQ(LanguageOfLocaleVariables("C", nullptr, "en_US.UTF-8"), std::nullopt);
}

struct ChoiceCase {
  std::string name;
  std::optional<Language> system;
  std::optional<Language> setting;
  std::optional<Language> commandLine;
  Language chosen;
};

class LanguageChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LanguageChoice, CommandLineOverSettingOverSystem) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(ChooseLanguage(c.system, c.setting, c.commandLine), c.chosen);
}

constexpr auto kZh = Language::Chinese;
constexpr auto kEn = Language::English;
constexpr std::optional<Language> kNone;

INSTANTIATE_TEST_SUITE_P(
    CatalogTest, LanguageChoice,
    ::testing::Values(ChoiceCase{"NothingKnownIsChinese", kNone, kNone, kNone, kZh},
                      ChoiceCase{"ChineseSystem", kZh, kNone, kNone, kZh},
                      ChoiceCase{"OtherSystemIsEnglish", kEn, kNone, kNone, kEn},
                      ChoiceCase{"SettingOverSystem", kEn, kZh, kNone, kZh},
                      ChoiceCase{"SettingOverChineseSystem", kZh, kEn, kNone, kEn},
                      ChoiceCase{"CommandLineOverSetting", kEn, kEn, kZh, kZh},
                      ChoiceCase{"CommandLineOverSettingAndSystem", kZh, kZh, kEn, kEn},
                      ChoiceCase{"CommandLineAlone", kNone, kNone, kEn, kEn}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST(CatalogTest, LanguageCodesGoBothWays) {
  for (const Language language : {Language::Chinese, Language::English}) {
    EXPECT_EQ(LanguageFromCode(LanguageCode(language)), language);
  }
  for (const char* wrong : {"", "ZH", "cn", "english", "zh_CN", "en "}) {
    EXPECT_EQ(LanguageFromCode(wrong), std::nullopt) << wrong;
  }
}

// The command line, as the program's arguments after its name.
WindowCommandLine Parse(std::vector<std::filesystem::path> arguments) { return ParseWindowCommandLine(arguments); }

using Action = WindowCommandLine::Action;

TEST(CommandLineTest, PackagesAndConvertAnywhere) {
  const WindowCommandLine line = Parse({"a.001", "--convert", "folder"});
  EXPECT_EQ(line.action, Action::Open);
  EXPECT_TRUE(line.convertAtOnce);
  EXPECT_EQ(line.packages, (std::vector<std::filesystem::path>{"a.001", "folder"}));
  EXPECT_EQ(line.language, std::nullopt);
}

TEST(CommandLineTest, LangTakesZhOrEnInEitherForm) {
  EXPECT_EQ(Parse({"--lang", "en", "a.001"}).language, Language::English);
  EXPECT_EQ(Parse({"--lang=zh"}).language, Language::Chinese);
  // The value is never a package.
  EXPECT_EQ(Parse({"--lang", "en", "a.001"}).packages, (std::vector<std::filesystem::path>{"a.001"}));
  // The last one counts.
  EXPECT_EQ(Parse({"--lang", "en", "--lang", "zh"}).language, Language::Chinese);
}

TEST(CommandLineTest, HelpAnywhereAsksForTheUsage) {
  EXPECT_EQ(Parse({"--help"}).action, Action::Help);
  EXPECT_EQ(Parse({"a.001", "--help"}).action, Action::Help);
}

struct RefusedCase {
  std::string name;
  std::vector<std::filesystem::path> arguments;
  TextId problem;
  std::string value;
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, SaysWhatIsWrong) {
  const WindowCommandLine line = Parse(GetParam().arguments);
  EXPECT_EQ(line.action, Action::Refuse);
  EXPECT_EQ(line.problem, GetParam().problem);
  EXPECT_EQ(line.problemValue, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLineTest, Refused,
    ::testing::Values(RefusedCase{"UnknownLongOption", {"a.001", "--verbose"}, TextId::UnknownOption, "--verbose"},
                      RefusedCase{"UnknownShortOption", {"-x.001"}, TextId::UnknownOption, "-x.001"},
                      RefusedCase{"LoneDash", {"-"}, TextId::UnknownOption, "-"},
                      // Close to a known one is not known.
                      RefusedCase{"ConvertMisspelt", {"--Convert"}, TextId::UnknownOption, "--Convert"},
                      RefusedCase{"HelpShort", {"-h"}, TextId::UnknownOption, "-h"},
                      // A mistake is refused even with "--help" beside it.
                      RefusedCase{"MistakeBeforeHelp", {"--bogus", "--help"}, TextId::UnknownOption, "--bogus"},
                      RefusedCase{"LangWithoutValue", {"--lang"}, TextId::LanguageMissing, ""},
                      RefusedCase{"LangUnknown", {"--lang", "fr"}, TextId::LanguageUnknown, "fr"},
                      RefusedCase{"LangEmpty", {"--lang="}, TextId::LanguageUnknown, ""},
                      RefusedCase{"LangCapital", {"--lang=ZH"}, TextId::LanguageUnknown, "ZH"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(CommandLineTest, DoubleDashEndsTheOptions) {
  const WindowCommandLine line = Parse({"--convert", "--", "-x.001", "--help", "--", "--lang"});
  EXPECT_EQ(line.action, Action::Open);
  EXPECT_TRUE(line.convertAtOnce);
  EXPECT_EQ(line.packages, (std::vector<std::filesystem::path>{"-x.001", "--help", "--", "--lang"}));
  EXPECT_EQ(line.language, std::nullopt);
}

TEST(CommandLineTest, AnswersWithoutWindow) {
  EXPECT_EQ(AnswerWithoutWindow(Parse({"a.001"}), Language::Chinese), std::nullopt);

  const std::optional<CommandLineAnswer> help = AnswerWithoutWindow(Parse({"--help"}), Language::English);
  ASSERT_TRUE(help);
  EXPECT_FALSE(help->error);
  EXPECT_EQ(help->exitCode, 0);
  for (const char* option : {"--convert", "--lang zh|en", "--help", "--"}) {
    EXPECT_NE(help->text.find(option), std::string::npos) << option;
  }
  EXPECT_NE(help->text.find("Usage: changetocon-gui"), std::string::npos) << help->text;

  const std::optional<CommandLineAnswer> refused = AnswerWithoutWindow(Parse({"-x"}), Language::Chinese);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->error);
  EXPECT_EQ(refused->exitCode, 64);
  EXPECT_EQ(refused->text.rfind("changetocon-gui: 未知的选项 -x\n用法：changetocon-gui", 0), 0u) << refused->text;
}

// The model's words follow the language they are asked in; the Chinese
// ones are the defaults that the other model tests pin.
TEST(CatalogTest, ResultTextsInEnglish) {
  Report report;
  report.written = {std::filesystem::path("out") / "a.con", std::filesystem::path("out") / "a.set"};
  report.warnings.push_back(Warning{.kind = WarningKind::DuplicateMember, .member = "a.CNT"});
  const std::string folder = DisplayPath("out");
  EXPECT_EQ(ConversionDoneLine(report, Language::English), "Converted: wrote 2 files to " + folder + ", 1 warning");
  EXPECT_EQ(ConversionDoneLine(report), "转换完成：已写出 2 个文件到 " + folder + "，1 条警告");
  EXPECT_EQ(WarningsText(report, Language::English), "Warnings:\nmember a.CNT appears twice; the second is ignored");
  EXPECT_EQ(OutputText({}, Language::English), "The folder of each package");
  EXPECT_EQ(SelectionText({"a.001", "b.001", "c.001", "d.001"}, Language::English),
            "4 files: a.001, b.001, c.001 and more");

  const std::vector<BatchEntry> entries = {{.package = "a.001", .report = report}, {.package = "b.001"}};
  const BatchResults results = MakeBatchResults(entries, {}, Language::English);
  EXPECT_EQ(results.language, Language::English);
  EXPECT_EQ(results.headline, "2 packages: 1 done (all with warnings), 1 not started");
  EXPECT_EQ(results.whereLine, "Output to: The folder of each package");
  EXPECT_EQ(results.rows.at(1).result, "Not started");
  EXPECT_EQ(BatchResultsText(results).substr(results.headline.size() + results.whereLine.size() + 3, 38),
            "Package\tResult\tFiles written or reason");
}

// A folder the window could not make is worded as a folder, with what to do next.
TEST(CatalogTest, OutputFolderNotMadeIsWordedAsAFolder) {
  const std::filesystem::path folder = std::filesystem::path("mnt") / "u" / "out";
  const std::string shown = DisplayPath(folder);
  const Problem denied = OutputFolderProblem(folder, EACCES, "Permission denied");
  EXPECT_EQ(ProblemText(denied), "无法创建输出文件夹 " + shown + "（没有权限，请检查文件或文件夹的权限，或换一个文件夹）");
  EXPECT_EQ(ProblemText(denied, Language::English),
            "Cannot create output folder " + shown +
                " (permission denied; check the permissions of the file or folder, or use another folder)");
  // An error without words of its own still says what to do next.
  const Problem other = OutputFolderProblem(folder, 0, "Invalid cross-device link");
  EXPECT_EQ(ProblemText(other),
            "无法创建输出文件夹 " + shown + "（Invalid cross-device link；请检查路径，或换一个输出文件夹）");
  EXPECT_EQ(ProblemText(OutputFolderProblem(folder, 0, {}), Language::English),
            "Cannot create output folder " + shown + " (check the path, or choose another output folder)");
  // An output file stays an output file.
  const Problem file{.kind = ErrorKind::OutputFailed, .file = "out/a.con", .osError = EACCES};
  EXPECT_EQ(ProblemText(file).rfind("无法写入输出文件 ", 0), 0u) << ProblemText(file);
}

}  // namespace
}  // namespace changetocon::form
