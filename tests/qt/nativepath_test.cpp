// Paths reach the engine in the platform's own encoding: a file named
// with characters of several scripts opens under the path made from the
// QString that names it.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "app/qt/NativePath.h"

using changetocon::qt::NativePath;

class NativePathTest : public QObject {
  Q_OBJECT

 private slots:
  void namesTheFileQtNames_data();
  void namesTheFileQtNames();
};

void NativePathTest::namesTheFileQtNames_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("ascii") << "abc.001";
  QTest::newRow("chinese") << "花型 样本.001";
  QTest::newRow("outside every single code page") << "针织Ωмя€.001";
  QTest::newRow("beyond the basic plane") << "𠀀𝄞.001";
}

void NativePathTest::namesTheFileQtNames() {
  QFETCH(QString, name);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = dir.filePath(name);
  {
    std::ofstream out(NativePath(path), std::ios::binary);
    QVERIFY(out.good());
    out << "x";
  }
  QVERIFY2(QFile::exists(path), qPrintable(path));
  QCOMPARE(NativePath(path).filename(), NativePath(name));
}

QTEST_APPLESS_MAIN(NativePathTest)
#include "nativepath_test.moc"
