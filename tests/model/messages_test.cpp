// The window's Chinese words for engine reports: each kind says what went
// wrong and names the file, warnings are listed under a success.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "app/model/Messages.h"
#include "app/model/ResultTexts.h"

namespace changetocon::form {
namespace {

// The folder has a Chinese name, so each text that carries the full path also shows that non-ASCII
// bytes survive the wording.
const std::string kPackage = "/knit/花型/abc.001";

// The package as the window shows it, with the platform's separators.
std::string ShownPackage() {
  std::string shown = kPackage;
  // preferred_separator is a wide character on Windows, hence the cast; both possible separators
  // fit in a char. There the result is \knit\花型\abc.001, elsewhere the text stays as it is.
  // Replacing byte by byte cannot damage the Chinese name, because UTF-8 never uses the byte of
  // '/' inside a longer character.
  std::replace(shown.begin(), shown.end(), '/', static_cast<char>(std::filesystem::path::preferred_separator));
  return shown;
}

// The row is what tells apart warnings of one kind, so tests can check which of them a list names
// and in what order.
Warning RowWarning(WarningKind kind, std::uint32_t row) {
  return Warning{.kind = kind, .file = kPackage, .member = "abc.YAR", .row = row, .detail = {}};
}

// A problem that names only its file.
Problem PackageProblem(ErrorKind kind, const std::string& file) {
  return Problem{.kind = kind, .file = file, .member = {}, .offset = 0, .osReason = {}, .detail = {}};
}

// Blank lines in the middle are kept as empty strings, but a newline at the very end adds no
// further line, and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The text to find is a fragment, not the whole message, so a kind may appear in several rows,
// each checking another part of its wording.
struct ProblemCase {
  ErrorKind kind;
  std::string says;
};

class ProblemSaysWhatAndNamesFile : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ProblemSaysWhatAndNamesFile, ForEachKind) {
  // One problem with file, member and offset filled in serves every kind, and each kind words only
  // the facts it needs. The offset of 2^30 is the 1073741824 bytes that the ImageTooLarge row
  // expects; for that kind the field holds the size limit.
  const Problem problem{.kind = GetParam().kind,
                        .file = kPackage,
                        .member = "abc.CNT",
                        .offset = std::uint64_t{1} << 30,
                        .osReason = {},
                        .detail = {}};
  const std::string text = ProblemText(problem);
  EXPECT_NE(text.find(GetParam().says), std::string::npos) << text;
  // Problems give the full path in the platform's form, unlike warnings, which give only the
  // file's name.
  EXPECT_NE(text.find(ShownPackage()), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ProblemSaysWhatAndNamesFile,
    ::testing::Values(ProblemCase{ErrorKind::CannotOpenPackage, "无法打开文件"},
                      ProblemCase{ErrorKind::ReadFailed, "无法读取文件"},
                      ProblemCase{ErrorKind::EmptyPackage, "已损坏"}, ProblemCase{ErrorKind::NotGzip, "已损坏"},
                      ProblemCase{ErrorKind::TruncatedGzip, "已损坏"},
                      ProblemCase{ErrorKind::BadGzipChecksum, "CRC"},
                      ProblemCase{ErrorKind::BadGzipLength, "长度"},
                      ProblemCase{ErrorKind::CorruptGzip, "已损坏"},
                      ProblemCase{ErrorKind::ImageTooLarge, "太大：解压后超过 1073741824 字节"},
                      ProblemCase{ErrorKind::TruncatedArchive, "成员 abc.CNT 超出归档末尾"},
                      ProblemCase{ErrorKind::NegativeMemberSize, "成员 abc.CNT 的大小无效"},
                      ProblemCase{ErrorKind::MemberTooShort, "成员 abc.CNT 太短"},
                      ProblemCase{ErrorKind::OutOfMemory, "内存不足"},
                      ProblemCase{ErrorKind::OutputFailed, "无法写入输出文件 "},
                      // An unpacked member's file names the member.
                      ProblemCase{ErrorKind::OutputFailed, "（成员 abc.CNT）"},
                      ProblemCase{ErrorKind::OutputIsPackage, "无法写入输出文件"}));

// Each row fills just one of the two reasons and leaves the other empty.
struct ReasonCase {
  ErrorKind kind;
  std::string osReason;
  std::string detail;
};

class ProblemCarriesSystemReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ProblemCarriesSystemReason, InBrackets) {
  const ReasonCase& c = GetParam();
  const Problem problem{.kind = c.kind,
                        .file = kPackage,
                        .member = "KNIT_DUMU_PARA.p",
                        .offset = 0,
                        .osReason = c.osReason,
                        .detail = c.detail};
  const std::string text = ProblemText(problem);
  // Since one of the two is empty, the sum is simply the one that was given: "" and "needs 5790
  // bytes" must appear as （needs 5790 bytes）. The brackets belong to the match, so the reason has
  // to stand in them alone, without the member's name.
  EXPECT_NE(text.find("（" + c.osReason + c.detail + "）"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, ProblemCarriesSystemReason,
    ::testing::Values(ReasonCase{ErrorKind::CannotOpenPackage, "No such file or directory", ""},
                      ReasonCase{ErrorKind::OutputFailed, "Permission denied", ""},
                      ReasonCase{ErrorKind::CorruptGzip, "", "invalid distance too far back"},
                      ReasonCase{ErrorKind::MemberTooShort, "", "needs 5790 bytes"}));

TEST(MessagesTest, ArchiveHeaderNamedWhenNoMember) {
  const std::string text = ProblemText(PackageProblem(ErrorKind::TruncatedArchive, kPackage));
  EXPECT_NE(text.find("归档头 超出归档末尾"), std::string::npos) << text;
  // With no member name the word for member must vanish entirely; otherwise the text would speak
  // of a member and leave a gap where its name belongs.
  EXPECT_EQ(text.find("成员"), std::string::npos) << text;
}

struct WarningCase {
  WarningKind kind;
  bool hasRow;
  std::string says;
};

class WarningSaysWhereAndWhat : public ::testing::TestWithParam<WarningCase> {};

TEST_P(WarningSaysWhereAndWhat, ForEachKind) {
  const WarningCase& c = GetParam();
  Warning warning{.kind = c.kind, .file = kPackage, .member = "abc.YAR", .row = {}, .detail = {}};
  // The row is optional and stays unset for kinds that concern a whole member. When set, the 7
  // must come out as 第 7 行, unshifted.
  if (c.hasRow) warning.row = 7;
  const std::string text = WarningText(warning);
  EXPECT_NE(text.find(c.says), std::string::npos) << text;
  // Position 0 means that the line begins with the bare file name, so lines in a list show at once
  // which package they concern.
  EXPECT_EQ(text.rfind("abc.001：", 0), 0u) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WarningSaysWhereAndWhat,
    ::testing::Values(WarningCase{WarningKind::DuplicateMember, false, "abc.001：成员 abc.YAR 重复，已忽略"},
                      WarningCase{WarningKind::MemberBeforeRowTable, false, "成员 abc.YAR 位于行表"},
                      WarningCase{WarningKind::YarnBlockOutside, true, "成员 abc.YAR 第 7 行：纱嘴块"},
                      WarningCase{WarningKind::YarnEntriesTruncated, true, "第 7 行：纱嘴条目"},
                      WarningCase{WarningKind::YarnEntrySkipped, true, "第 7 行：跳过无效的纱嘴条目"},
                      WarningCase{WarningKind::ControlBlockOutside, true, "第 7 行：控制块"},
                      WarningCase{WarningKind::ControlEntriesTruncated, true, "第 7 行：控制条目"},
                      WarningCase{WarningKind::UnsafeMemberName, false, "成员 abc.YAR 的名称不安全"},
                      WarningCase{WarningKind::MemberNotWritten, false, "成员 abc.YAR 无法写出"}));

// A member whose long name cannot be read has no name: the warning gives
// its header's offset instead.
TEST(MessagesTest, UnreadableNameWarningGivesTheHeaderOffset) {
  const std::string text =
      WarningText(Warning{.kind = WarningKind::MemberNameUnreadable, .file = kPackage, .offset = 71168});
  EXPECT_NE(text.find("偏移 71168 处的成员的长名称无法完整读取，已跳过"), std::string::npos) << text;
}

TEST(MessagesTest, DoneWithoutWarningsSaysWhatWasWrittenWhere) {
  Report report;
  report.written = {"/knit/abc.con", "/knit/abc.dat"};
  // The folder is named once, for both files, and the files follow by bare name in the order they
  // were written. Only the folder goes through DisplayPath, since it alone has separators that
  // vary with the platform.
  EXPECT_EQ(ConversionDoneDetails(report), "已写出 2 个文件到 " + DisplayPath("/knit") + "：\nabc.con、abc.dat");
}

TEST(MessagesTest, DoneListsWarningsUnderWrittenFiles) {
  Report report;
  report.written = {"/knit/abc.con"};
  report.warnings = {RowWarning(WarningKind::YarnEntrySkipped, 3), RowWarning(WarningKind::ControlBlockOutside, 9)};
  // Built from WrittenText and WarningText, so this pins only the layout: a blank line, the
  // heading, then one warning a line in the report's order. Rewording a warning does not break it.
  EXPECT_EQ(ConversionDoneDetails(report), WrittenText(report) + "\n\n警告：\n" + WarningText(report.warnings[0]) +
                                               "\n" + WarningText(report.warnings[1]));
}

TEST(MessagesTest, DoneCountsWarningsBeyondList) {
  Report report;
  // Rows count from 1, so the nth warning carries row n, and five more are added than the list may
  // hold.
  for (std::uint32_t row = 1; row <= kMaxListedWarnings + 5; ++row) {
    report.warnings.push_back(RowWarning(WarningKind::YarnEntrySkipped, row));
  }
  const std::vector<std::string> lines = Lines(WarningsText(report));
  // "警告：", the listed warnings, the count of the rest.
  ASSERT_EQ(lines.size(), std::size_t{1 + kMaxListedWarnings + 1});
  EXPECT_NE(lines[kMaxListedWarnings].find("第 " + std::to_string(kMaxListedWarnings) + " 行"), std::string::npos);
  EXPECT_EQ(lines.back(), "……另有 5 条警告");
}

TEST(MessagesTest, FailureShowsDecidingProblem) {
  Report report;
  report.code = ResultCode::Failed;
  // Two errors of different kinds and files, so the text reveals which one was chosen. The whole
  // text is compared, so the second error may not appear even as an extra line.
  report.errors = {PackageProblem(ErrorKind::NotGzip, kPackage),
                   PackageProblem(ErrorKind::OutputFailed, "/knit/other.con")};
  EXPECT_EQ(ConversionFailedText(report), "转换失败。\n" + ProblemText(report.errors[0]));
}

TEST(MessagesTest, FailureWithoutProblemGivesCode) {
  Report report;
  report.code = ResultCode::Failed;
  // With no error to word, the result code is printed as a number, 2 for Failed, so the box still
  // says more than that it failed.
  EXPECT_EQ(ConversionFailedText(report), "转换失败。\n错误代码 2");
}

}  // namespace
}  // namespace changetocon::form
