/*
 * Turns the engine's facts into Chinese sentences, one for each problem or warning. System error
 * numbers are put into words first, and the system's own text steps in only where there are none.
 * A failed report is told by its first error, or by its result code when it lists none; warnings
 * are listed up to a limit and then counted. Each function builds its text from its arguments
 * alone, so calls may come in any order.
 */
#include "Messages.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace changetocon::form {
namespace {

// Paths come from the engine as UTF-8; shown with the platform's separators.
std::string FileText(std::string file) {
  // Where the separator is already '/', nothing is replaced. On Windows the separator is a wide
  // character, hence the cast; it is ASCII, and no byte of a multi-byte UTF-8 character equals
  // '/', so a bytewise replace cannot split one.
  if constexpr (std::filesystem::path::preferred_separator != '/') {
    std::replace(file.begin(), file.end(), '/', static_cast<char>(std::filesystem::path::preferred_separator));
  }
  return file;
}

// An empty member name stands for the archive's header, so callers can put the result into a
// sentence without testing for it.
std::string MemberText(const std::string& member) { return member.empty() ? "归档头" : "成员 " + member; }

// A reason in brackets after what failed.
std::string WithReason(const std::string& text, const std::string& reason) {
  // Without a reason the brackets go too, so no empty pair is shown.
  return reason.empty() ? text : text + "（" + reason + "）";
}

// What the system's error means and what to do next; the system's own
// text only for an error without words here.
std::string OsReasonText(int osError, const std::string& osReason) {
  // Relies on SystemErrorText returning an empty string for a number it has no words for.
  const std::string words = SystemErrorText(osError);
  return words.empty() ? osReason : words;
}

// Damaged data cannot be repaired here: a fresh copy is the way out.
std::string Damaged(const Problem& problem, const std::string& what) {
  // `what` lands in the middle of the sentence, so it must be a fragment without closing
  // punctuation.
  return "文件 " + FileText(problem.file) + " 已损坏：" + what + "，请重新复制该文件";
}

// The part cut short, where it is not the header or data the text names.
std::string ArchivePartText(ArchivePart part) {
  // There is no default label, so a compiler that checks switches can point out an enumerator
  // added later; the return after the switch covers such a value at run time.
  switch (part) {
    case ArchivePart::SparseExtension:
      return "（稀疏扩展头不完整）";
    case ArchivePart::MetadataRecord:
      return "（元数据记录不完整）";
    case ArchivePart::Header:
    case ArchivePart::MemberData:
      return {};
  }
  return {};
}

std::string FailedText(const std::string& heading, const Report& report) {
  return heading + "\n" + DecidingProblemText(report);
}

}  // namespace

// The numbers are compared with the errno constants of <cerrno>, so a native Windows error code
// must not be passed in. An empty result is the signal for OsReasonText to fall back on the
// system's text; a new case must therefore return a non-empty phrase that reads well inside
// brackets.
std::string SystemErrorText(int osError) {
  switch (osError) {
    case ENOENT:
      return "找不到该文件或文件夹，请检查它是否已被移动、删除，或 U 盘是否已拔出";
    case EACCES:
    case EPERM:
      return "没有权限，请检查文件或文件夹的权限，或换一个文件夹";
    case EROFS:
      return "磁盘是只读的，请检查 U 盘是否写保护，或换一个文件夹";
    case ENOSPC:
#ifdef EDQUOT
    // Not every platform defines this constant, hence the guard; a used-up quota reads the same as
    // a full disk.
    case EDQUOT:
#endif
    case EFBIG:
      return "磁盘空间不足，请腾出空间或换一个磁盘";
    case EISDIR:
      return "这里是一个文件夹，不是文件；请选择文件，或移走挡路的同名文件夹";
    case ENOTDIR:
    case EEXIST:
      return "同名的文件或文件夹挡住了去路，请移走或改名后重试";
    case ENAMETOOLONG:
      return "文件名或路径太长，请缩短名称或移到较浅的文件夹";
    case EBUSY:
#ifdef ETXTBSY
    // Guarded for the same reason as EDQUOT above: some systems' headers lack it.
    case ETXTBSY:
#endif
      return "文件正被其他程序使用，请关闭该程序后重试";
    case EIO:
      return "磁盘读写出错，请检查 U 盘或磁盘是否连接良好，然后重新复制该文件";
    case ELOOP:
      return "路径中的链接太多或成环，请检查路径";
    default:
      return {};
  }
}

// Each case returns its whole sentence, choosing among the problem's fields those that matter for
// its kind. Damage to the package goes through Damaged, which adds the advice to copy the file
// again; failures of the system go through WithReason instead.
std::string ProblemText(const Problem& problem) {
  const std::string file = FileText(problem.file);
  switch (problem.kind) {
    case ErrorKind::CannotOpenPackage:
      // With ENOENT and a.001 this gives "无法打开文件 a.001（找不到该文件或文件夹……）".
      return WithReason("无法打开文件 " + file, OsReasonText(problem.osError, problem.osReason));
    case ErrorKind::ReadFailed:
      return WithReason("无法读取文件 " + file, OsReasonText(problem.osError, problem.osReason));
    case ErrorKind::EmptyPackage:
      return Damaged(problem, "文件为空或不足两个字节");
    case ErrorKind::NotGzip:
      return Damaged(problem, "不是 gzip 压缩的 .001 包");
    case ErrorKind::TruncatedGzip:
      return Damaged(problem, "压缩数据不完整");
    case ErrorKind::BadGzipChecksum:
      return Damaged(problem, "CRC 校验不符");
    case ErrorKind::BadGzipLength:
      return Damaged(problem, "解压后的长度与记录不符");
    case ErrorKind::CorruptGzip:
      // Only a failed header checksum is told apart; every other fault reads as bad compressed
      // data.
      return Damaged(problem, problem.gzipFault == GzipFault::HeaderChecksum ? "gzip 头校验不符" : "压缩数据有误");
    case ErrorKind::ImageTooLarge:
      return "文件 " + file + " 太大：解压后超过 " + std::to_string(problem.limit) + " 字节";
    case ErrorKind::TruncatedArchive:
      // An empty member with a cut header gives "归档头 超出归档末尾"; a cut sparse extension adds its own
      // bracket after that.
      return Damaged(problem, MemberText(problem.member) + " 超出归档末尾" + ArchivePartText(problem.cutShort));
    case ErrorKind::NegativeMemberSize:
      return Damaged(problem, MemberText(problem.member) + " 的大小无效");
    case ErrorKind::BadSizeField:
      return Damaged(problem, MemberText(problem.member) + " 的大小字段不是数字（偏移 " +
                                  std::to_string(problem.offset) + "）");
    case ErrorKind::MemberTooShort:
      return Damaged(problem, MemberText(problem.member) + " 太短（需要至少 " + std::to_string(problem.needed) +
                                  " 字节，只有 " + std::to_string(problem.has) + " 字节）");
    case ErrorKind::OutOfMemory:
      return problem.member.empty() ? "内存不足，无法处理文件 " + file
                                    : "内存不足，无法处理文件 " + file + " 的" + MemberText(problem.member);
    case ErrorKind::OutputFailed:
      // Two brackets can follow the file name: first the member being written, then the system's
      // reason.
      return WithReason("无法写入输出文件 " + file + (problem.member.empty() ? "" : "（" + MemberText(problem.member) + "）"),
                        OsReasonText(problem.osError, problem.osReason));
    case ErrorKind::OutputIsPackage:
      return "无法写入输出文件 " + file + "：它就是要转换的包文件";
    case ErrorKind::Cancelled:
      return "已取消 " + file + " 的转换，没有写入任何文件";
    case ErrorKind::LinkInTheWay:
      return "无法解包" + MemberText(problem.member) + "：" + file + " 是一个链接，解包不会经由链接写入";
  }
  // Reached only by a kind that no case above handles, so the user still gets a sentence naming
  // the file.
  return "文件 " + file + " 处理失败";
}

// Only the first error is told, so the one that decided the result has to stand at the front of
// the list. With no errors the numeric result code is shown, so the text is never blank.
std::string DecidingProblemText(const Report& report) {
  if (report.errors.empty()) return "错误代码 " + std::to_string(static_cast<int>(report.code));
  return ProblemText(report.errors.front());
}

// The switch fills `text` and breaks rather than returning, so that the package's name can be put
// in front of it once at the end.
std::string WarningText(const Warning& warning) {
  // For row 12 of a member a.p, `where` becomes "成员 a.p 第 12 行". The test is whether a row is
  // present, not its value, so row 0 is named as well.
  const std::string member = MemberText(warning.member);
  // Row-level warnings say where in the member they were found.
  const std::string where = warning.row ? member + " 第 " + std::to_string(*warning.row) + " 行" : member;
  std::string text;
  switch (warning.kind) {
    case WarningKind::DuplicateMember:
      text = member + " 重复，已忽略";
      break;
    case WarningKind::MemberBeforeRowTable:
      text = member + " 位于行表（.CNT）之前，未并入 .con";
      break;
    case WarningKind::YarnBlockOutside:
      text = where + "：纱嘴块位于成员之外";
      break;
    case WarningKind::YarnEntriesTruncated:
      text = where + "：纱嘴条目超出成员末尾";
      break;
    case WarningKind::YarnEntrySkipped:
      // The same kind covers two causes: the group is valid but full, or its number is not valid
      // at all.
      text = where + "：跳过无效的纱嘴条目" +
             (warning.listFull ? "（第 " + std::to_string(warning.list) + " 组已有 16 个位置）"
                               : "（组号 " + std::to_string(warning.list) + " 无效）");
      break;
    case WarningKind::ControlBlockOutside:
      text = where + "：控制块位于成员之外";
      break;
    case WarningKind::ControlEntriesTruncated:
      text = where + "：控制条目被截断";
      break;
    case WarningKind::UnsafeMemberName:
      text = member + " 的名称不安全，未解包";
      break;
    case WarningKind::MemberNotWritten:
      // No error number and no system text means the system gave no reason, so the name itself is
      // blamed; otherwise the system's reason is worded as for problems.
      text = WithReason(member + " 无法写出，已跳过",
                        warning.osError == 0 && warning.osReason.empty() ? "不是文件名"
                                                                          : OsReasonText(warning.osError, warning.osReason));
      break;
    case WarningKind::MemberReplaced:
      text = warning.other.empty() ? member + " 被归档副本 KnitCA1.tar 覆盖"
                                   : member + " 被后面的同名成员覆盖（" + warning.other + "）";
      break;
    case WarningKind::SecondPackageSkipped:
      // Returns at once because the sentence already starts with the package's name; the common
      // ending would put it there twice.
      return PathToUtf8(PathFromUtf8(warning.file).filename()) + "：未转换：它的输出文件会覆盖刚为 " +
             FileText(warning.other) + " 写出的文件";
    case WarningKind::SparseMemberSkipped:
      text = member + " 是稀疏文件，不支持，已跳过";
      break;
    case WarningKind::TrailingBytesIgnored:
      text = "压缩数据之后的 " + std::to_string(warning.count) + " 字节已忽略";
      break;
    case WarningKind::TrailingGzipMemberIgnored:
      text = "压缩数据之后的 " + std::to_string(warning.count) + " 字节已忽略（其中含有另一段 gzip 数据）";
      break;
    case WarningKind::MemberNameUnreadable:
      // The member is identified by its offset, since its name is just what could not be read.
      text = "偏移 " + std::to_string(warning.offset) + " 处的成员的长名称无法完整读取，已跳过";
      break;
  }
  // A conversion may cover a second package ("ppp"): say which one.
  if (!warning.file.empty()) text = PathToUtf8(PathFromUtf8(warning.file).filename()) + "：" + text;
  return text;
}

std::string DisplayPath(const std::filesystem::path& path) { return FileText(PathToUtf8(path)); }

std::string WarningsText(const Report& report) {
  if (report.warnings.empty()) return {};
  std::string text = "警告：";
  // Signed, to compare with kMaxListedWarnings. With 25 warnings the loop lists 20 and the last
  // line counts the other 5; with exactly 20 there is no such line.
  const int count = static_cast<int>(report.warnings.size());
  for (int i = 0; i < count && i < kMaxListedWarnings; ++i) {
    text += '\n';  // appended: GCC 12 warns falsely on a literal joined to a temporary
    text += WarningText(report.warnings[static_cast<std::size_t>(i)]);
  }
  if (count > kMaxListedWarnings) text += "\n……另有 " + std::to_string(count - kMaxListedWarnings) + " 条警告";
  return text;
}

// The heading and the deciding problem come first; files already on disk are then listed by name,
// so the user knows that a failure did not mean nothing was written.
std::string ConversionFailedText(const Report& report) {
  std::string text = FailedText("转换失败。", report);
  // The package's own files are written even when the "ppp" after it fails.
  if (!report.written.empty()) {
    text += "\n已写出：";
    for (std::size_t i = 0; i < report.written.size(); ++i)
      text += (i > 0 ? "、" : "") + PathToUtf8(report.written[i].filename());
  }
  return text;
}

}  // namespace changetocon::form
