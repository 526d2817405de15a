// The window's Chinese words for engine reports: each kind says what went
// wrong and names the file, warnings are listed under a success.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>

#include "app/form/Messages.h"
#include "app/form/ResultTexts.h"
#include "app/form/SizeText.h"
#include "tests/support/GccRestrictBug.h"

#ifdef _WIN32
#include <windows.h>

#include "Changetocon/core/SystemError.h"
#endif

namespace changetocon::form {
namespace {

// UTF-8 text with forward slashes. Problems are expected to name this whole path as shown on the
// platform, warnings only its last part, abc.001.
const std::string kPackage = "/knit/花型/abc.001";

// The package as the window shows it, with the platform's separators.
std::string ShownPackage() {
  // On Windows the preferred separator is a wchar_t backslash, hence the cast to char; it fits,
  // being ASCII. Elsewhere the separator is already '/', and the replacement changes nothing.
  std::string shown = kPackage;
  std::replace(shown.begin(), shown.end(), '/', static_cast<char>(std::filesystem::path::preferred_separator));
  return shown;
}

// File and member are fixed, so two of these warnings of the same kind differ only by row. That is
// what lets the folding tests below build a group by varying the row alone.
Warning RowWarning(WarningKind kind, std::uint32_t row) {
  return Warning{.kind = kind, .file = kPackage, .member = "abc.YAR", .row = row};
}

// A problem that names only its file.
Problem PackageProblem(ErrorKind kind, const std::string& file) {
  return Problem{.kind = kind, .file = file};
}

// Splits the text as the box would show its lines. getline drops the line breaks and keeps blank
// lines in between, while a break at the very end adds no empty line, which matters where lines
// are counted.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

struct ProblemCase {
  ErrorKind kind;
  // A fragment that must occur somewhere in the text, not the whole text, so that advice around it
  // can be reworded without touching the table.
  std::string says;
};

class ProblemSaysWhatAndNamesFile : public ::testing::TestWithParam<ProblemCase> {};

// One problem carries a value for each field that some kind may need, and the kind decides which
// are said. The limit of 2^30 bytes appears as "1 GB" for the size kinds, and needed and has
// appear as 5790 and 12 for the member that is too short.
TEST_P(ProblemSaysWhatAndNamesFile, ForEachKind) {
  const Problem problem{.kind = GetParam().kind,
                        .file = kPackage,
                        .member = "abc.CNT",
                        .limit = std::uint64_t{1} << 30,
                        .needed = 5790,
                        .has = 12};
  const std::string text = ProblemText(problem);
  EXPECT_NE(text.find(GetParam().says), std::string::npos) << text;
  EXPECT_NE(text.find(ShownPackage()), std::string::npos) << text;
}

// A kind may have more than one row, as each row checks one fragment: OutputFailed is checked once
// for its opening and once for the member in brackets. The closing "；" after "1 GB" pins the end
// of the size, so a longer number or unit would not pass.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ProblemSaysWhatAndNamesFile,
    ::testing::Values(ProblemCase{ErrorKind::CannotOpenPackage, "无法打开文件"},
                      ProblemCase{ErrorKind::ReadFailed, "无法读取文件"},
                      ProblemCase{ErrorKind::EmptyPackage, "已损坏"}, ProblemCase{ErrorKind::NotGzip, "已损坏"},
                      ProblemCase{ErrorKind::TruncatedGzip, "已损坏"},
                      ProblemCase{ErrorKind::BadGzipChecksum, "CRC"},
                      ProblemCase{ErrorKind::BadGzipLength, "长度"},
                      ProblemCase{ErrorKind::CorruptGzip, "已损坏"},
                      ProblemCase{ErrorKind::ImageTooLarge, "太大：解压后超过 1 GB；"},
                      ProblemCase{ErrorKind::LinkTargetsTooLarge, "为硬链接 成员 abc.CNT 再次读取或复制目标会超过 1 GB；"},
                      ProblemCase{ErrorKind::TruncatedArchive, "成员 abc.CNT 超出归档末尾"},
                      ProblemCase{ErrorKind::NegativeMemberSize, "成员 abc.CNT 的大小无效"},
                      ProblemCase{ErrorKind::MemberTooShort, "成员 abc.CNT 太短（需要至少 5790 字节，只有 12 字节）"},
                      ProblemCase{ErrorKind::OutOfMemory, "内存不足"},
                      ProblemCase{ErrorKind::OutputFailed, "无法写入输出文件 "},
                      // An unpacked member's file names the member.
                      ProblemCase{ErrorKind::OutputFailed, "（成员 abc.CNT）"},
                      ProblemCase{ErrorKind::OutputIsPackage, "无法写入输出文件"}));

// The system's own text only for an error the window has no words for.
struct ReasonCase {
  ErrorKind kind;
  // 0 stands for no error number at all; the system's text must be shown then too, as nothing else
  // explains the failure.
  int osError;
  std::string osReason;
};

class ProblemCarriesSystemReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ProblemCarriesSystemReason, InBracketsWhenItHasNoWordsOfItsOwn) {
  const ReasonCase& c = GetParam();
  const Problem problem{
      .kind = c.kind, .file = kPackage, .member = "KNIT_DUMU_PARA.p", .osError = c.osError, .osReason = c.osReason};
  const std::string text = ProblemText(problem);
  EXPECT_NE(text.find("（" + c.osReason + "）"), std::string::npos) << text;
}

// EXDEV and EINVAL are chosen because they have no row in the next table. If one of them is given
// words of its own, its row here fails and has to move there.
INSTANTIATE_TEST_SUITE_P(
    Reasons, ProblemCarriesSystemReason,
    ::testing::Values(ReasonCase{ErrorKind::CannotOpenPackage, 0, "No such file or directory"},
                      ReasonCase{ErrorKind::OutputFailed, EXDEV, "Invalid cross-device link"},
                      ReasonCase{ErrorKind::ReadFailed, EINVAL, "Invalid argument"}));

// Each common system error is said in the window's words with what to do
// next, never in the system's.
struct SystemErrorCase {
  int osError;
  std::string says;
};

class SystemErrorInTheWindowsWords : public ::testing::TestWithParam<SystemErrorCase> {};

// The words are checked at the start of SystemErrorText and again behind the opening bracket in
// the full text, for opening, reading and writing alike. "system words" is a marker that no
// message holds by itself, so its absence shows that osReason was dropped.
TEST_P(SystemErrorInTheWindowsWords, ForEachReason) {
  const SystemErrorCase& c = GetParam();
  EXPECT_EQ(SystemErrorText(c.osError).find(c.says), 0u) << SystemErrorText(c.osError);
  for (const ErrorKind kind : {ErrorKind::CannotOpenPackage, ErrorKind::ReadFailed, ErrorKind::OutputFailed}) {
    const std::string text =
        ProblemText(Problem{.kind = kind, .file = kPackage, .osError = c.osError, .osReason = "system words"});
    EXPECT_NE(text.find("（" + c.says), std::string::npos) << text;
    EXPECT_EQ(text.find("system words"), std::string::npos) << text;
  }
}

// Codes that call for the same action share their words: EACCES with EPERM, ENOSPC with EFBIG,
// ENOTDIR with EEXIST, and ENODEV with ENXIO.
INSTANTIATE_TEST_SUITE_P(
    Reasons, SystemErrorInTheWindowsWords,
    ::testing::Values(SystemErrorCase{ENOENT, "找不到该文件或文件夹"}, SystemErrorCase{EACCES, "没有权限"},
                      SystemErrorCase{EPERM, "没有权限"}, SystemErrorCase{EROFS, "磁盘是只读的，请检查 U 盘是否写保护"},
                      SystemErrorCase{ENOSPC, "磁盘空间不足"}, SystemErrorCase{EFBIG, "磁盘空间不足"},
                      SystemErrorCase{EISDIR, "这里是一个文件夹"}, SystemErrorCase{ENOTDIR, "同名的文件或文件夹挡住了"},
                      SystemErrorCase{EEXIST, "同名的文件或文件夹挡住了"},
                      SystemErrorCase{ENAMETOOLONG, "文件名或路径太长"}, SystemErrorCase{EBUSY, "文件正被其他程序使用"},
                      SystemErrorCase{EIO, "磁盘读写出错"}, SystemErrorCase{ELOOP, "路径中的链接"},
                      SystemErrorCase{ENODEV, "U 盘或磁盘已拔出或未就绪"},
                      SystemErrorCase{ENXIO, "U 盘或磁盘已拔出或未就绪"}));

// Each reason has its own words in English too, never the words of another.
TEST(MessagesTest, SystemErrorsHaveTheirOwnEnglishWords) {
  // The openings differ from one another and are matched at position 0, so one reason cannot pass
  // with another's words, even where two of them begin with "the disk is".
  const std::pair<int, std::string> cases[] = {
      {EACCES, "permission denied"}, {EROFS, "the disk is read-only"}, {EBUSY, "the file is in use"},
      {ENODEV, "the USB stick or disk was taken out"}, {ENOSPC, "the disk is full"},
      {ENAMETOOLONG, "the file name or path is too long"}};
  for (const auto& [osError, says] : cases) {
    EXPECT_EQ(SystemErrorText(osError, Language::English).find(says), 0u) << osError;
  }
}

#ifdef _WIN32
// The Windows error behind a failure decides its words: a file another
// program holds is "in use", a write-protected stick "write-protected", a
// pulled stick "taken out", never all "no permission".
struct WindowsErrorCase {
  unsigned long windowsError;
  int osError;
  std::string says;
};

class WindowsErrorInTheWindowsWords : public ::testing::TestWithParam<WindowsErrorCase> {};

// The path has two steps, Windows error to errno and errno to words. The first is checked alone as
// well, so a failure shows which step broke. For example, ERROR_WRITE_PROTECT must become EROFS,
// which then gives the words about the write-protected stick.
TEST_P(WindowsErrorInTheWindowsWords, ForEachReason) {
  const WindowsErrorCase& c = GetParam();
  EXPECT_EQ(ErrnoOfWindowsError(c.windowsError), c.osError) << c.windowsError;
  const std::string text =
      ProblemText(Problem{.kind = ErrorKind::OutputFailed, .file = kPackage, .osError = ErrnoOfWindowsError(c.windowsError)});
  EXPECT_NE(text.find("（" + c.says), std::string::npos) << text;
}

// Several Windows errors fall on one errno: three kinds of missing drive become ENODEV, and both
// sharing and lock violations become EBUSY. Mapping those two to EACCES would bring back the words
// for a missing permission.
INSTANTIATE_TEST_SUITE_P(
    Reasons, WindowsErrorInTheWindowsWords,
    ::testing::Values(WindowsErrorCase{ERROR_ACCESS_DENIED, EACCES, "没有权限"},
                      WindowsErrorCase{ERROR_SHARING_VIOLATION, EBUSY, "文件正被其他程序使用"},
                      WindowsErrorCase{ERROR_LOCK_VIOLATION, EBUSY, "文件正被其他程序使用"},
                      WindowsErrorCase{ERROR_WRITE_PROTECT, EROFS, "磁盘是只读的，请检查 U 盘是否写保护"},
                      WindowsErrorCase{ERROR_NOT_READY, ENODEV, "U 盘或磁盘已拔出或未就绪"},
                      WindowsErrorCase{ERROR_DEVICE_NOT_CONNECTED, ENODEV, "U 盘或磁盘已拔出或未就绪"},
                      WindowsErrorCase{ERROR_DEVICE_REMOVED, ENODEV, "U 盘或磁盘已拔出或未就绪"},
                      WindowsErrorCase{ERROR_DISK_FULL, ENOSPC, "磁盘空间不足"},
                      WindowsErrorCase{ERROR_HANDLE_DISK_FULL, ENOSPC, "磁盘空间不足"},
                      WindowsErrorCase{ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG, "文件名或路径太长"},
                      WindowsErrorCase{ERROR_PATH_NOT_FOUND, ENOENT, "找不到该文件或文件夹"},
                      WindowsErrorCase{ERROR_CRC, EIO, "磁盘读写出错"}));
#endif

// Damaged data says so in the window's words and what to do, never zlib's.
TEST(MessagesTest, DamagedDataAsksForAFreshCopyInsteadOfZlibsWords) {
  for (const ErrorKind kind : {ErrorKind::NotGzip, ErrorKind::TruncatedGzip, ErrorKind::BadGzipChecksum,
                               ErrorKind::BadGzipLength, ErrorKind::CorruptGzip, ErrorKind::TruncatedArchive,
                               ErrorKind::MemberTooShort}) {
    // The zlib reason is set even for kinds that have nothing to do with zlib, so the search for
    // its first word, "invalid", would catch it leaking into any of these texts.
    const std::string text = ProblemText(Problem{.kind = kind,
                                                 .file = kPackage,
                                                 .gzipFault = GzipFault::DeflateData,
                                                 .zlibReason = "invalid distance too far back"});
    EXPECT_NE(text.find("请重新复制该文件"), std::string::npos) << text;
    EXPECT_EQ(text.find("invalid"), std::string::npos) << text;
  }
}

// With no member given, the text speaks of the archive header instead. That "成员" is absent shows
// that no empty member name was put into the sentence.
TEST(MessagesTest, ArchiveHeaderNamedWhenNoMember) {
  const std::string text = ProblemText(PackageProblem(ErrorKind::TruncatedArchive, kPackage));
  EXPECT_NE(text.find("归档头 超出归档末尾"), std::string::npos) << text;
  EXPECT_EQ(text.find("成员"), std::string::npos) << text;
}

struct WarningCase {
  WarningKind kind;
  // Only kinds that concern a table row set one; the others leave it empty, and their text must do
  // without a row number.
  bool hasRow;
  std::string says;
};

class WarningSaysWhereAndWhat : public ::testing::TestWithParam<WarningCase> {};

TEST_P(WarningSaysWhereAndWhat, ForEachKind) {
  const WarningCase& c = GetParam();
  Warning warning{.kind = c.kind, .file = kPackage, .member = "abc.YAR", .row = {}};
  if (c.hasRow) warning.row = 7;
  const std::string text = WarningText(warning);
  EXPECT_NE(text.find(c.says), std::string::npos) << text;
  // A warning opens with the file's name alone: "/knit/花型/abc.001" becomes "abc.001：". rfind at
  // position 0 makes this a test of the start, so a text that opens with the folder fails.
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

// A member whose name a volume refuses: the warning says which part and
// why, in both languages.
TEST(MessagesTest, RefusedMemberNameSaysWhichPartAndWhy) {
  struct Case {
    NameFault fault;
    std::uint32_t character;
    std::string part;
    std::string chinese;
    std::string english;
  };
  // The part at fault travels in the warning's other field, the character only for the first two
  // faults. TrailingDotOrSpace covers two wordings, chosen by the part's last character: "dir."
  // ends in a dot, "dir " in a space. A control character is written as hex, 0x1F as \x1F, because
  // it cannot be shown.
  const Case cases[] = {
      {NameFault::ReservedCharacter, '?', "a?b", "成员 sub/a?b 未解包：名称含有 FAT、exFAT 和 Windows 不接受的字符“?”",
       "member sub/a?b not unpacked: its name holds the character “?”"},
      {NameFault::ControlCharacter, 0x1F, "a?b", "名称含有 FAT、exFAT 和 Windows 不接受的控制字符 \\x1F",
       "the control character \\x1F, which"},
      {NameFault::TrailingDotOrSpace, 0, "dir.", "“dir.”以点结尾", "“dir.” ends in a dot"},
      {NameFault::TrailingDotOrSpace, 0, "dir ", "“dir ”以空格结尾", "“dir ” ends in a space"},
      {NameFault::DeviceName, 0, "nul.txt", "“nul.txt”是 Windows 的设备名", "“nul.txt” is a device name on Windows"},
  };
  for (const Case& c : cases) {
    // The loop runs five cases through the same two checks, so the trace tells which one failed.
    SCOPED_TRACE(c.english);
    const Warning warning{.kind = WarningKind::MemberNameRefused, .file = kPackage, .member = "sub/a?b", .other = c.part,
                          .nameFault = c.fault, .character = c.character};
    const std::string chinese = WarningText(warning, Language::Chinese);
    const std::string english = WarningText(warning, Language::English);
    EXPECT_NE(chinese.find(c.chinese), std::string::npos) << chinese;
    EXPECT_NE(english.find(c.english), std::string::npos) << english;
  }
}

// A member whose name is neither UTF-8 nor text in the code page (Windows)
// says why, with the code page; not the system's "Illegal byte sequence".
TEST(MessagesTest, NameThatIsNoTextInTheCodePageSaysSo) {
  // For this warning count carries the code page, 936, and EILSEQ selects the wording. The whole
  // text is compared, so the system's own phrase cannot slip in beside it.
  const Warning warning{.kind = WarningKind::MemberNotWritten, .file = kPackage, .member = "x.txt", .count = 936,
                        .osError = EILSEQ, .osReason = "Illegal byte sequence"};
  EXPECT_EQ(WarningText(warning, Language::Chinese),
            "abc.001：成员 x.txt 无法写出，已跳过（名称既不是 UTF-8，也不是本机代码页 936 中的文字）");
  EXPECT_EQ(WarningText(warning, Language::English),
            "abc.001: member x.txt cannot be written; skipped (its name is neither UTF-8 nor text in this system's "
            "code page 936)");
}

// A fault of the tool itself: said as such, with its own words.
TEST(MessagesTest, UnexpectedFaultSaysNothingWasWrittenWithItsOwnWords) {
  // Here osReason is shown although the message has words of its own: the name of the exception is
  // the only clue to what went wrong inside the tool. It stands in brackets in both languages.
  const Problem problem{.kind = ErrorKind::Unexpected, .file = kPackage, .osReason = "bad_function_call"};
  const std::string chinese = ProblemText(problem, Language::Chinese);
  const std::string english = ProblemText(problem, Language::English);
  EXPECT_EQ(chinese.rfind("处理文件 ", 0), 0u) << chinese;
  EXPECT_NE(chinese.find("abc.001 时本工具出现意外错误，没有写入任何文件（bad_function_call）"), std::string::npos) << chinese;
  EXPECT_EQ(english.rfind("An unexpected fault of this tool stopped file ", 0), 0u) << english;
  EXPECT_NE(english.find("abc.001; no file was written (bad_function_call)"), std::string::npos) << english;
}

// Two members equal but for case where the folder does not tell case
// apart: the warning says why they are one name.
TEST(MessagesTest, MemberReplacedByANameEqualButForCaseSaysTheFolderIgnoresCase) {
  // The same warning is worded twice and differs only in caseFolded. The first check makes sure
  // that the explanation doesn't appear when the two names are simply equal in the ordinary way.
  Warning warning{.kind = WarningKind::MemberReplaced, .file = kPackage, .member = "a.txt", .other = "A.TXT"};
  EXPECT_EQ(WarningText(warning, Language::English).find("case"), std::string::npos);
  warning.caseFolded = true;
  EXPECT_NE(WarningText(warning, Language::English).find("A.TXT (this folder does not tell case apart: one name)"),
            std::string::npos);
  EXPECT_NE(WarningText(warning).find("此文件夹不区分大小写"), std::string::npos);
}

// A member whose long name cannot be read has no name: the warning gives
// its header's offset instead.
TEST(MessagesTest, UnreadableNameWarningGivesTheHeaderOffset) {
  // No member is set, so the offset is the only way to find the entry. 71168 is 139 times 512, a
  // place where a tar header can start, since tar is built of 512-byte blocks.
  const std::string text =
      WarningText(Warning{.kind = WarningKind::MemberNameUnreadable, .file = kPackage, .offset = 71168});
  EXPECT_NE(text.find("偏移 71168 处的成员的长名称无法完整读取，已跳过"), std::string::npos) << text;
}

// Link warnings name the link and its target, in both languages; a pax
// header that does not parse is named by its offset.
TEST(MessagesTest, LinkAndPaxWarningsNameTheLinkItsTargetOrTheOffset) {
  struct Case {
    Warning warning;
    std::string chinese;
    std::string english;
  };
  // LinkTargetMissing appears twice because an empty target changes its meaning: with a name, no
  // earlier file matches it; without one, the name itself could not be read. The offset 1536 is 3
  // times 512, again a tar block boundary.
  const Case cases[] = {
      {{.kind = WarningKind::LinkTargetMissing, .file = kPackage, .member = "a.CNT", .other = "first.bin"},
       "a.CNT 是指向 first.bin 的硬链接，而归档中之前没有这个文件，已跳过",
       "a.CNT is a hard link to first.bin, which is no earlier file of the archive; skipped"},
      {{.kind = WarningKind::LinkTargetMissing, .file = kPackage, .member = "a.CNT"},
       "a.CNT 是硬链接，其目标名称无法完整读取", "a.CNT is a hard link whose target's name cannot be read whole"},
      {{.kind = WarningKind::LinkTargetNotWritten, .file = kPackage, .member = "l.bin", .other = "../x.bin"},
       "l.bin 是指向 ../x.bin 的硬链接，而该文件未解包", "l.bin is a hard link to ../x.bin, which was not unpacked"},
      {{.kind = WarningKind::SymbolicLinkSkipped, .file = kPackage, .member = "s.PAT", .other = "/etc/passwd"},
       "s.PAT 是指向 /etc/passwd 的符号链接，不会创建", "s.PAT is a symbolic link to /etc/passwd, which is never created"},
      {{.kind = WarningKind::MalformedPaxHeader, .file = kPackage, .offset = 1536},
       "偏移 1536 处的 pax 扩展头已损坏", "the pax extended header at offset 1536 is malformed"},
  };
  for (const Case& c : cases) {
    const std::string chinese = WarningText(c.warning, Language::Chinese);
    const std::string english = WarningText(c.warning, Language::English);
    EXPECT_NE(chinese.find(c.chinese), std::string::npos) << chinese;
    EXPECT_NE(english.find(c.english), std::string::npos) << english;
  }
}

TEST(MessagesTest, DoneWithoutWarningsSaysWhatWasWrittenWhere) {
  // Both files lie in one folder, so the text gives the folder once and then the bare names.
  // DisplayPath supplies the folder in the platform's form, which keeps the expectation valid on
  // Windows.
  Report report;
  report.written = {"/knit/abc.con", "/knit/abc.dat"};
  EXPECT_EQ(ConversionDoneDetails(report), "已写出 2 个文件到 " + DisplayPath("/knit") + "：\nabc.con、abc.dat");
}

TEST(MessagesTest, DoneListsWarningsUnderWrittenFiles) {
  Report report;
  report.written = {"/knit/abc.con"};
  // The two kinds differ, so they stay on separate lines and keep their order. The expectation is
  // built from WrittenText and WarningText, so this test fixes only the layout: a blank line, the
  // heading, then one warning to a line.
  report.warnings = {RowWarning(WarningKind::YarnEntrySkipped, 3), RowWarning(WarningKind::ControlBlockOutside, 9)};
  EXPECT_EQ(ConversionDoneDetails(report), WrittenText(report) + "\n\n警告：\n" + WarningText(report.warnings[0]) +
                                               "\n" + WarningText(report.warnings[1]));
}

TEST(MessagesTest, DoneCountsWarningsBeyondList) {
  Report report;
  // Each row's warning of another list: none of them group.
  for (std::uint32_t row = 1; row <= kMaxListedWarnings + 5; ++row) {
    report.warnings.push_back(RowWarning(WarningKind::YarnEntrySkipped, row));
    report.warnings.back().list = 100 + row;
  }
  const std::vector<std::string> lines = Lines(WarningsText(report));
  // "警告：", the listed warnings, the count of the rest.
  ASSERT_EQ(lines.size(), std::size_t{1 + kMaxListedWarnings + 1});
  EXPECT_NE(lines[kMaxListedWarnings].find("第 " + std::to_string(kMaxListedWarnings) + " 行"), std::string::npos);
  EXPECT_EQ(lines.back(), "……另有 5 条警告");
}

// A damaged member warns for hundreds of its rows: the box says so in one
// line, naming the first rows, and counts warnings, not lines, past its list.
TEST(MessagesTest, DoneFoldsAlikeWarningsOverManyRowsIntoOneLine) {
  Report report;
  // Five rows here and row 20 below make six of one group, though another warning stands between
  // them. The text names the first three, 3, 5 and 9, and counts the other 3; the group keeps the
  // place of its first warning.
  for (const std::uint32_t row : {3u, 5u, 9u, 11u, 12u}) report.warnings.push_back(RowWarning(WarningKind::YarnBlockOutside, row));
  report.warnings.push_back(Warning{.kind = WarningKind::DuplicateMember, .file = kPackage, .member = "b.SET"});
  report.warnings.push_back(RowWarning(WarningKind::YarnBlockOutside, 20));
  EXPECT_EQ(Lines(WarningsText(report)),
            (std::vector<std::string>{"警告：", "abc.001：成员 abc.YAR 第 3、5、9 行及另外 3 行：纱嘴块位于成员之外",
                                      "abc.001：成员 b.SET 重复，已忽略"}));
  EXPECT_EQ(Lines(WarningsText(report, Language::English))[1],
            "abc.001: member abc.YAR, rows 3, 5, 9 and 3 more: the yarn carrier block lies outside the member");
  // Four rows are named whole.
  report.warnings.resize(4);
  // Cutting the report to four warnings leaves rows 3, 5, 9 and 11 and removes the duplicate
  // member's warning. The fourth row is named rather than counted as "1 more".
  EXPECT_EQ(Lines(WarningsText(report, Language::English))[1],
            "abc.001: member abc.YAR, rows 3, 5, 9 and 11: the yarn carrier block lies outside the member");
  EXPECT_EQ(Lines(WarningsText(report))[1], "abc.001：成员 abc.YAR 第 3、5、9、11 行：纱嘴块位于成员之外");

  // Past the list, the warnings of the groups left out are counted.
  Report many;
  // Two groups more than the list takes, so that the number of groups left out, 2, differs from
  // the number of their warnings, 5.
  constexpr int kGroups = kMaxListedWarnings + 2;
  GCC12_BOGUS_RESTRICT_BEGIN
  for (int group = 1; group <= kGroups; ++group) {
    // A member name of its own for each group keeps the groups from folding together.
    const std::string member = "m" + std::to_string(group) + ".YAR";
    // Groups within the list get one row. The first group past it gets kMaxListedWarnings + 1 -
    // kMaxListedWarnings + 1 = 2 rows and the second gets 3, which makes the 5 warnings of the
    // last line.
    const int rows = group <= kMaxListedWarnings ? 1 : group - kMaxListedWarnings + 1;
    for (int row = 1; row <= rows; ++row)
      many.warnings.push_back(Warning{.kind = WarningKind::YarnBlockOutside, .member = member,
                                      .row = static_cast<std::uint32_t>(row)});
  }
  GCC12_BOGUS_RESTRICT_END
  const std::vector<std::string> lines = Lines(WarningsText(many));
  ASSERT_EQ(lines.size(), std::size_t{1 + kMaxListedWarnings + 1});
  EXPECT_EQ(lines.back(), "……另有 5 条警告");  // 2 rows of the 21st member, 3 of the 22nd
}

TEST(MessagesTest, FailureShowsDecidingProblem) {
  Report report;
  report.code = ResultCode::Failed;
  // The report holds two errors, but the text is compared whole with that of the first, so the
  // order of the errors decides what the technician reads.
  report.errors = {PackageProblem(ErrorKind::NotGzip, kPackage),
                   PackageProblem(ErrorKind::OutputFailed, "/knit/other.con")};
  EXPECT_EQ(ConversionFailedText(report), "转换失败。\n" + ProblemText(report.errors[0]));
}

TEST(MessagesTest, FailureWithoutProblemGivesCode) {
  // With no error recorded there is nothing to explain, so the text falls back on the number of
  // the result code. It must not read errors[0] of an empty list, and the 2 expected here ties the
  // test to the value of ResultCode::Failed.
  Report report;
  report.code = ResultCode::Failed;
  EXPECT_EQ(ConversionFailedText(report), "转换失败。\n错误代码 2");
}

// A limit is read in MB or GB, never rounded up past itself.
TEST(SizeTextTest, SaysMegabytesAndGigabytes) {
  // One decimal is kept and the rest cut off: 2^31 - 1 bytes is just under 2 GB and reads "1.9
  // GB", since "2 GB" would claim more than the limit allows. 3 times 2^29 is exactly 1.5 GB.
  // Whole values carry no ".0", 512 MB stays below the step to GB, and 1000 stays in bytes.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {std::uint64_t{1} << 30, "1 GB"},           {std::uint64_t{512} << 20, "512 MB"},
      {std::uint64_t{3} << 29, "1.5 GB"},         {(std::uint64_t{1} << 31) - 1, "1.9 GB"},
      {std::uint64_t{16} << 30, "16 GB"},         {1000, "1000 B"},
      {(std::uint64_t{1} << 20) + (std::uint64_t{1} << 19), "1.5 MB"}};
  for (const auto& [bytes, says] : cases) EXPECT_EQ(SizeText(bytes), says) << bytes;
}

// Regression: the limit was said as "超过 1073741824 字节", a number to count digits in.
TEST(MessagesTest, ImageTooLargeSaysTheLimitInGigabytesInBothLanguages) {
  // 2 shifted left by 30 is 2147483648 bytes. The last check looks for exactly these digits, so a
  // text that gives both the rounded size and the raw number fails as well.
  const Problem problem{.kind = ErrorKind::ImageTooLarge, .file = kPackage, .limit = std::uint64_t{2} << 30};
  EXPECT_NE(ProblemText(problem).find("解压后超过 2 GB"), std::string::npos) << ProblemText(problem);
  EXPECT_NE(ProblemText(problem, Language::English).find("over 2 GB unpacked"), std::string::npos);
  EXPECT_EQ(ProblemText(problem).find("2147483648"), std::string::npos);
}

}  // namespace
}  // namespace changetocon::form
