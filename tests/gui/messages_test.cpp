// The window's Chinese words for engine reports: each kind says what went
// wrong and names the file, warnings are listed under a success.
#include <QDir>
#include <QtTest>

#include "app/Messages.h"

using namespace changetocon;
using namespace changetocon::gui;

// QFETCH and addColumn store values by metatype, so the enums used as columns must be declared.
// The macro has to stand at global scope, with the full type name.
Q_DECLARE_METATYPE(changetocon::ErrorKind)
Q_DECLARE_METATYPE(changetocon::WarningKind)

namespace {

// Engine reports carry paths as narrow UTF-8 strings, while the messages show them with the
// platform's separators. The second constant is that shown form, with backslashes on Windows.
const std::string kPackage = "/knit/花型/abc.001";
const QString kShownPackage = QDir::toNativeSeparators(QStringLiteral("/knit/花型/abc.001"));

// Package and member are fixed, so the warnings of one test differ only in kind and row.
Warning RowWarning(WarningKind kind, std::uint32_t row) {
  return Warning{kind, kPackage, "abc.YAR", row, {}};
}

}  // namespace

// The tests build reports by hand and compare the text made from them; no engine or window runs.
class MessagesTest : public QObject {
  Q_OBJECT

 private slots:
  void problemSaysWhatAndNamesFile_data();
  void problemSaysWhatAndNamesFile();
  void problemCarriesSystemReason_data();
  void problemCarriesSystemReason();
  void archiveHeaderNamedWhenNoMember();
  void warningSaysWhereAndWhat_data();
  void warningSaysWhereAndWhat();
  void doneWithoutWarningsIsPlain();
  void doneListsWarningsUnderText();
  void doneCountsWarningsBeyondList();
  void failureShowsDecidingProblem();
  void failureWithoutProblemGivesCode();
};

// Several kinds of damage share one phrase, so their rows look for the same words. The checksum
// and length rows look for the word that sets them apart.
void MessagesTest::problemSaysWhatAndNamesFile_data() {
  QTest::addColumn<ErrorKind>("kind");
  QTest::addColumn<QString>("says");
  QTest::newRow("CannotOpenPackage") << ErrorKind::CannotOpenPackage << "无法打开文件";
  QTest::newRow("ReadFailed") << ErrorKind::ReadFailed << "无法读取文件";
  QTest::newRow("EmptyPackage") << ErrorKind::EmptyPackage << "已损坏";
  QTest::newRow("NotGzip") << ErrorKind::NotGzip << "已损坏";
  QTest::newRow("TruncatedGzip") << ErrorKind::TruncatedGzip << "已损坏";
  QTest::newRow("BadGzipChecksum") << ErrorKind::BadGzipChecksum << "CRC";
  QTest::newRow("BadGzipLength") << ErrorKind::BadGzipLength << "长度";
  QTest::newRow("CorruptGzip") << ErrorKind::CorruptGzip << "已损坏";
  QTest::newRow("ImageTooLarge") << ErrorKind::ImageTooLarge << "太大：解压后超过 1073741824 字节";
  QTest::newRow("TruncatedArchive") << ErrorKind::TruncatedArchive << "成员 abc.CNT 超出归档末尾";
  QTest::newRow("NegativeMemberSize") << ErrorKind::NegativeMemberSize << "成员 abc.CNT 的大小无效";
  QTest::newRow("MemberTooShort") << ErrorKind::MemberTooShort << "成员 abc.CNT 太短";
  QTest::newRow("OutOfMemory") << ErrorKind::OutOfMemory << "内存不足";
  QTest::newRow("OutputFailed") << ErrorKind::OutputFailed << "无法写入输出文件";
  QTest::newRow("OutputIsPackage") << ErrorKind::OutputIsPackage << "无法写入输出文件";
}

// Each problem gets the same member and offset, whether its kind uses them or not. Matching with
// contains leaves the rest of the wording free to change.
void MessagesTest::problemSaysWhatAndNamesFile() {
  QFETCH(ErrorKind, kind);
  QFETCH(QString, says);
  Problem problem;
  problem.kind = kind;
  problem.file = kPackage;
  problem.member = "abc.CNT";
  // 1 << 30 is 1073741824, the byte count expected in the ImageTooLarge row; change both together.
  problem.offset = std::uint64_t{1} << 30;
  const QString text = ProblemText(problem);
  QVERIFY2(text.contains(says), qPrintable(text));
  QVERIFY2(text.contains(kShownPackage), qPrintable(text));
}

// In each row just one of osReason and detail is filled.
void MessagesTest::problemCarriesSystemReason_data() {
  QTest::addColumn<ErrorKind>("kind");
  QTest::addColumn<QString>("osReason");
  QTest::addColumn<QString>("detail");
  QTest::newRow("open") << ErrorKind::CannotOpenPackage << "No such file or directory" << "";
  QTest::newRow("write") << ErrorKind::OutputFailed << "Permission denied" << "";
  QTest::newRow("zlib") << ErrorKind::CorruptGzip << "" << "invalid distance too far back";
  QTest::newRow("short member") << ErrorKind::MemberTooShort << "" << "needs 5790 bytes";
}

void MessagesTest::problemCarriesSystemReason() {
  QFETCH(ErrorKind, kind);
  QFETCH(QString, osReason);
  QFETCH(QString, detail);
  Problem problem;
  problem.kind = kind;
  problem.file = kPackage;
  problem.member = "KNIT_DUMU_PARA.p";
  problem.osReason = osReason.toStdString();
  problem.detail = detail.toStdString();
  const QString text = ProblemText(problem);
  // As one of the two is empty, joining them gives the single reason expected, which must stand
  // alone between full-width brackets.
  QVERIFY2(text.contains(QStringLiteral("（%1）").arg(osReason + detail)), qPrintable(text));
}

// With no member name the text must speak of the archive header. The second check makes sure that
// the word for a member does not appear with an empty name after it.
void MessagesTest::archiveHeaderNamedWhenNoMember() {
  Problem problem;
  problem.kind = ErrorKind::TruncatedArchive;
  problem.file = kPackage;
  const QString text = ProblemText(problem);
  QVERIFY2(text.contains(QStringLiteral("归档头 超出归档末尾")), qPrintable(text));
  QVERIFY2(!text.contains(QStringLiteral("成员")), qPrintable(text));
}

void MessagesTest::warningSaysWhereAndWhat_data() {
  QTest::addColumn<WarningKind>("kind");
  QTest::addColumn<bool>("hasRow");
  QTest::addColumn<QString>("says");
  QTest::newRow("DuplicateMember") << WarningKind::DuplicateMember << false << "abc.001：成员 abc.YAR 重复，已忽略";
  QTest::newRow("MemberBeforeRowTable") << WarningKind::MemberBeforeRowTable << false << "成员 abc.YAR 位于行表";
  QTest::newRow("YarnBlockOutside") << WarningKind::YarnBlockOutside << true << "成员 abc.YAR 第 7 行：纱嘴块";
  QTest::newRow("YarnEntriesTruncated") << WarningKind::YarnEntriesTruncated << true << "第 7 行：纱嘴条目";
  QTest::newRow("YarnEntrySkipped") << WarningKind::YarnEntrySkipped << true << "第 7 行：跳过无效的纱嘴条目";
  QTest::newRow("ControlBlockOutside") << WarningKind::ControlBlockOutside << true << "第 7 行：控制块";
  QTest::newRow("ControlEntriesTruncated") << WarningKind::ControlEntriesTruncated << true << "第 7 行：控制条目";
  QTest::newRow("UnsafeMemberName") << WarningKind::UnsafeMemberName << false << "成员 abc.YAR 的名称不安全";
  QTest::newRow("MemberNotWritten") << WarningKind::MemberNotWritten << false << "成员 abc.YAR 无法写出";
}

void MessagesTest::warningSaysWhereAndWhat() {
  QFETCH(WarningKind, kind);
  QFETCH(bool, hasRow);
  QFETCH(QString, says);
  // The row is optional: nullopt suits warnings about a member as a whole. Rows with hasRow set
  // get 7, the number in their expected text.
  Warning warning{kind, kPackage, "abc.YAR", std::nullopt, {}};
  if (hasRow) warning.row = 7;
  const QString text = WarningText(warning);
  QVERIFY2(text.contains(says), qPrintable(text));
  // A warning begins with the bare file name, unlike a problem, which shows the whole path.
  QVERIFY2(text.startsWith(QStringLiteral("abc.001：")), qPrintable(text));
}

// An empty report must give neither the warning heading nor a trailing line break.
void MessagesTest::doneWithoutWarningsIsPlain() { QCOMPARE(ConversionDoneText(Report{}), QStringLiteral("转换完成")); }

void MessagesTest::doneListsWarningsUnderText() {
  Report report;
  report.warnings = {RowWarning(WarningKind::YarnEntrySkipped, 3), RowWarning(WarningKind::ControlBlockOutside, 9)};
  // The expected text is put together with WarningText itself, so this pins the layout and not the
  // wording: an empty line, the heading, one warning per line and no line break at the end.
  QCOMPARE(ConversionDoneText(report),
           QStringLiteral("转换完成\n\n警告：\n") + WarningText(report.warnings[0]) + QStringLiteral("\n") +
               WarningText(report.warnings[1]));
}

void MessagesTest::doneCountsWarningsBeyondList() {
  Report report;
  // Rows count from 1 to five past the limit, so a warning's row number is also its place in the
  // list.
  for (std::uint32_t row = 1; row <= kMaxListedWarnings + 5; ++row) {
    report.warnings.push_back(RowWarning(WarningKind::YarnEntrySkipped, row));
  }
  const QStringList lines = ConversionDoneText(report).split(QLatin1Char('\n'));
  // "转换完成", an empty line, "警告：", the listed warnings, the count of the rest.
  QCOMPARE(lines.size(), 3 + kMaxListedWarnings + 1);
  // Three lines come before the list, so this index is the last listed warning, whose row equals
  // the limit. This holds only while each warning stays on one line.
  QVERIFY(lines[3 + kMaxListedWarnings - 1].contains(QStringLiteral("第 %1 行").arg(kMaxListedWarnings)));
  QCOMPARE(lines.back(), QStringLiteral("……另有 5 条警告"));
}

// The first error in the report decides the text. Comparing the whole string proves that the
// second one is left out, and the unpack text differs in its heading.
void MessagesTest::failureShowsDecidingProblem() {
  Report report;
  report.code = ResultCode::Failed;
  report.errors = {Problem{ErrorKind::NotGzip, kPackage, {}, 0, {}, {}},
                   Problem{ErrorKind::OutputFailed, "/knit/other.con", {}, 0, {}, {}}};
  const QString text = ConversionFailedText(report);
  QCOMPARE(text, QStringLiteral("转换失败。\n") + ProblemText(report.errors[0]));
  QVERIFY(UnpackFailedText(report).startsWith(QStringLiteral("解包失败。\n")));
}

// With no problem to describe, the numeric value of the result code is shown; for Failed that is
// 2.
void MessagesTest::failureWithoutProblemGivesCode() {
  Report report;
  report.code = ResultCode::Failed;
  QCOMPARE(ConversionFailedText(report), QStringLiteral("转换失败。\n错误代码 2"));
}

// Runs without an application object, which is enough because the tests use only strings, lists
// and static path functions.
QTEST_APPLESS_MAIN(MessagesTest)
#include "messages_test.moc"
