// The file dialogs in the window's language: a folder's kind, a file's
// size and the dates in Chinese for the Chinese window and in English for
// the English one, whatever the system's locale, with Qt's labels
// translated; Qt's own dialog, never the desktop's.
#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <QTranslator>
#include <QtTest>
#include <filesystem>

#include "app/qt/FileDialogs.h"
#include "app/qt/QtTranslation.h"
#include "tests/support/PackageBuilder.h"

namespace fs = std::filesystem;
using changetocon::form::Language;
using namespace changetocon;
using namespace changetocon::testing;

namespace {

// The dialog's row for `path`, in the columns the dialog's views show.
QModelIndex RowOf(const QFileDialog& dialog, const QString& path, int column) {
  const auto* proxy = qobject_cast<const QAbstractProxyModel*>(dialog.proxyModel());
  const auto* files = qobject_cast<const QFileSystemModel*>(proxy->sourceModel());
  const QModelIndex source = files->index(path);
  return proxy->mapFromSource(source.siblingAtColumn(column));
}

}  // namespace

class FileDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void columnsInTheWindowsLanguage_data();
  void columnsInTheWindowsLanguage();
  void windowLanguageIsTheDefaultLocales();
};

void FileDialogsTest::columnsInTheWindowsLanguage_data() {
  QTest::addColumn<Language>("language");
  QTest::addColumn<QString>("folderKind");
  QTest::addColumn<QString>("size");
  QTest::newRow("zh") << Language::Chinese << QStringLiteral("文件夹") << QStringLiteral("22 字节");
  QTest::newRow("en") << Language::English << QStringLiteral("Folder") << QStringLiteral("22 bytes");
}

void FileDialogsTest::columnsInTheWindowsLanguage() {
  QFETCH(Language, language);
  QFETCH(QString, folderKind);
  QFETCH(QString, size);
  TempDir dir;
  fs::create_directory(dir / "sub");
  WriteFile(dir / "a.001", Bytes(22, 0x78));
  const QString folder = QString::fromStdString((dir / "sub").string());
  const QString file = QString::fromStdString((dir / "a.001").string());

  const std::unique_ptr<QFileDialog> dialog = qt::MakeFileDialog(nullptr, language);
  QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
  dialog->setDirectory(QString::fromStdString(dir.path().string()));
  QTRY_VERIFY(RowOf(*dialog, file, 1).isValid() && RowOf(*dialog, folder, 2).isValid());
  QTRY_COMPARE(RowOf(*dialog, folder, 2).data().toString(), folderKind);
  QTRY_COMPARE(RowOf(*dialog, file, 1).data().toString(), size);
  const QDateTime modified = QFileInfo(file).lastModified();
  QTRY_COMPARE(RowOf(*dialog, file, 3).data().toString(),
               qt::WindowLocale(language).toString(modified, QLocale::ShortFormat));
  // A date says its month the window's way, not the system's.
  if (language == Language::Chinese) {
    QVERIFY2(RowOf(*dialog, file, 3).data().toString() != QLocale(QLocale::English).toString(modified, QLocale::ShortFormat),
             qPrintable(RowOf(*dialog, file, 3).data().toString()));
  }
}

void FileDialogsTest::windowLanguageIsTheDefaultLocales() {
  for (const Language language : {Language::Chinese, Language::English}) {
    QTranslator translator;
    qt::UseWindowLanguage(translator, language);
    QCOMPARE(qt::WindowLanguage(), language);
    QCOMPARE(QLocale().language(), language == Language::Chinese ? QLocale::Chinese : QLocale::English);
    // Qt's own labels follow: the dialog's Cancel button.
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    QCOMPARE(cancel, language == Language::Chinese ? QStringLiteral("取消") : QStringLiteral("Cancel"));
    QCoreApplication::removeTranslator(&translator);
  }
}

QTEST_MAIN(FileDialogsTest)
#include "filedialogs_test.moc"
