/*
 * Turns the engine's reports, problems and warnings into the Chinese text that the window shows.
 * The functions that take a whole report choose what to show of it and leave the sentences to
 * ProblemText and WarningText, which pick one by kind and fill in file, member, row or reason. The
 * small helpers convert UTF-8 strings and add the optional parts. Nothing is kept between calls
 * and no report is changed, so the calls need no particular order.
 */
#include "Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace changetocon::gui {
namespace {

// The length is passed along, so the text does not end early at a zero byte inside it.
QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Paths come from the engine as UTF-8; shown with the platform's separators.
QString FileText(const std::string& file) { return QDir::toNativeSeparators(Utf8(file)); }

// An empty member name stands for the archive header, so sentences built on this still have a
// subject when the problem lies in no named member.
QString MemberText(const std::string& member) {
  return member.empty() ? QStringLiteral("归档头") : QStringLiteral("成员 %1").arg(Utf8(member));
}

// The operating system's or zlib's own words, in brackets after ours.
QString WithReason(const QString& text, const std::string& reason) {
  // Both values go into one arg call, which fills the places in a single pass: a "%1" inside a
  // reason or file name stays as it is.
  return reason.empty() ? text : QStringLiteral("%1（%2）").arg(text, Utf8(reason));
}

QString Damaged(const Problem& problem, const QString& what) {
  return QStringLiteral("文件 %1 已损坏：%2").arg(FileText(problem.file), what);
}

// Only the first error is shown, even when the report holds several. Without any, the numeric
// result code is the only fact left to give.
QString FailedText(const QString& heading, const Report& report) {
  if (report.errors.empty()) {
    return QStringLiteral("%1\n错误代码 %2").arg(heading).arg(static_cast<int>(report.code));
  }
  return QStringLiteral("%1\n%2").arg(heading, ProblemText(report.errors.front()));
}

}  // namespace

// The switch has no default: a kind without a case leaves it and gets the general sentence at the
// end, with the detail as its reason.
QString ProblemText(const Problem& problem) {
  const QString file = FileText(problem.file);
  switch (problem.kind) {
    case ErrorKind::CannotOpenPackage:
      return WithReason(QStringLiteral("无法打开文件 %1").arg(file), problem.osReason);
    case ErrorKind::ReadFailed:
      return WithReason(QStringLiteral("无法读取文件 %1").arg(file), problem.osReason);
    case ErrorKind::EmptyPackage:
      return Damaged(problem, QStringLiteral("文件为空或不足两个字节"));
    case ErrorKind::NotGzip:
      return Damaged(problem, QStringLiteral("不是 gzip 压缩的 .001 包"));
    case ErrorKind::TruncatedGzip:
      return Damaged(problem, QStringLiteral("压缩数据不完整"));
    case ErrorKind::BadGzipChecksum:
      return Damaged(problem, QStringLiteral("CRC 校验不符"));
    case ErrorKind::BadGzipLength:
      return Damaged(problem, QStringLiteral("解压后的长度与记录不符"));
    case ErrorKind::CorruptGzip:
      return WithReason(Damaged(problem, QStringLiteral("压缩数据有误")), problem.detail);
    case ErrorKind::ImageTooLarge:
      // For this kind the offset field is shown as the size limit in bytes, not as a position.
      return QStringLiteral("文件 %1 太大：解压后超过 %2 字节").arg(file).arg(problem.offset);
    case ErrorKind::TruncatedArchive:
      return Damaged(problem, QStringLiteral("%1 超出归档末尾").arg(MemberText(problem.member)));
    case ErrorKind::NegativeMemberSize:
      return Damaged(problem, QStringLiteral("%1 的大小无效").arg(MemberText(problem.member)));
    case ErrorKind::MemberTooShort:
      return WithReason(Damaged(problem, QStringLiteral("%1 太短").arg(MemberText(problem.member))),
                        problem.detail);
    case ErrorKind::OutOfMemory:
      return problem.member.empty()
                 ? QStringLiteral("内存不足，无法处理文件 %1").arg(file)
                 : QStringLiteral("内存不足，无法处理文件 %1 的%2").arg(file, MemberText(problem.member));
    case ErrorKind::OutputFailed:
      return WithReason(QStringLiteral("无法写入输出文件 %1").arg(file), problem.osReason);
    case ErrorKind::OutputIsPackage:
      return QStringLiteral("无法写入输出文件 %1：它就是要转换的包文件").arg(file);
    case ErrorKind::LinkInTheWay:
      // Here the file is the link that was met, not the package, so the member is named first.
      return QStringLiteral("无法解包%1：%2 是一个链接，解包不会经由链接写入").arg(MemberText(problem.member), file);
  }
  return WithReason(QStringLiteral("文件 %1 处理失败").arg(file), problem.detail);
}

// Builds the sentence by kind, then adds the detail in brackets and the file name in front, each
// only when present. Row-level kinds use the longer place, such as "成员 A 第 3 行" for member A and
// row 3.
QString WarningText(const Warning& warning) {
  const QString member = MemberText(warning.member);
  // Row-level warnings say where in the member they were found.
  const QString where = warning.row ? QStringLiteral("%1 第 %2 行").arg(member).arg(*warning.row) : member;
  QString text;
  switch (warning.kind) {
    case WarningKind::DuplicateMember:
      text = QStringLiteral("%1 重复，已忽略").arg(member);
      break;
    case WarningKind::MemberBeforeRowTable:
      text = QStringLiteral("%1 位于行表（.CNT）之前，未并入 .con").arg(member);
      break;
    case WarningKind::YarnBlockOutside:
      text = QStringLiteral("%1：纱嘴块位于成员之外").arg(where);
      break;
    case WarningKind::YarnEntriesTruncated:
      text = QStringLiteral("%1：纱嘴条目超出成员末尾").arg(where);
      break;
    case WarningKind::YarnEntrySkipped:
      text = QStringLiteral("%1：跳过无效的纱嘴条目").arg(where);
      break;
    case WarningKind::ControlBlockOutside:
      text = QStringLiteral("%1：控制块位于成员之外").arg(where);
      break;
    case WarningKind::ControlEntriesTruncated:
      text = QStringLiteral("%1：控制条目被截断").arg(where);
      break;
    case WarningKind::UnsafeMemberName:
      text = QStringLiteral("%1 的名称不安全，未解包").arg(member);
      break;
    case WarningKind::MemberNotWritten:
      text = QStringLiteral("%1 无法写出，已跳过").arg(member);
      break;
    case WarningKind::MemberReplaced:
      // The detail also chooses the sentence: empty means the archive copy did the replacing,
      // anything else a later member, and is then added in brackets below.
      text = warning.detail.empty() ? QStringLiteral("%1 被归档副本 KnitCA1.tar 覆盖").arg(member)
                                    : QStringLiteral("%1 被后面的同名成员覆盖").arg(member);
      break;
    case WarningKind::SecondPackageSkipped:
      text = QStringLiteral("未转换：它的输出文件会覆盖刚为 %1 写出的文件").arg(Utf8(warning.detail));
      // Returns at once because the detail is already part of the sentence; going on would repeat
      // it in brackets and put the file name in front twice.
      return QStringLiteral("%1：%2").arg(QFileInfo(Utf8(warning.file)).fileName(), text);
  }
  text = WithReason(text, warning.detail);
  // A conversion may cover a second package ("ppp"): say which one.
  if (!warning.file.empty()) {
    text = QStringLiteral("%1：%2").arg(QFileInfo(Utf8(warning.file)).fileName(), text);
  }
  return text;
}

QString ConversionDoneText(const Report& report) {
  QString text = QStringLiteral("转换完成");
  if (report.warnings.empty()) return text;
  QStringList lines;
  const int count = static_cast<int>(report.warnings.size());
  for (int i = 0; i < count && i < kMaxListedWarnings; ++i) {
    lines << WarningText(report.warnings[static_cast<std::size_t>(i)]);
  }
  // With 23 warnings the loop stops after 20 and this line counts the other 3; with exactly 20 it
  // is left out.
  if (count > kMaxListedWarnings) {
    lines << QStringLiteral("……另有 %1 条警告").arg(count - kMaxListedWarnings);
  }
  return QStringLiteral("%1\n\n警告：\n%2").arg(text, lines.join(QLatin1Char('\n')));
}

QString ConversionFailedText(const Report& report) {
  QString text = FailedText(QStringLiteral("转换失败。"), report);
  // The package's own files are written even when the "ppp" after it fails.
  if (!report.written.empty()) {
    QStringList names;
    for (const auto& path : report.written) names << QFileInfo(Utf8(PathToUtf8(path))).fileName();
    text += QStringLiteral("\n已写出：%1").arg(names.join(QStringLiteral("、")));
  }
  return text;
}

// Unlike a failed conversion, this does not list files that were already written.
QString UnpackFailedText(const Report& report) { return FailedText(QStringLiteral("解包失败。"), report); }

}  // namespace changetocon::gui
