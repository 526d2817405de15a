/*
 * Chooses a Chinese qtbase translation for Qt's own texts and installs it, unless the window is
 * English.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "FileDialogs.h"

namespace changetocon::qt {

QLocale QtTextsLocale(const QLocale& system) {
  // A zh_TW system keeps its own variant; a German one gets zh_CN.
  if (system.language() == QLocale::Chinese) return system;
  return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

bool InstallQtTranslation(QTranslator& translator, const QLocale& system) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // The fixed zh_CN file is tried only when the locale's own search finds nothing.
  if (!translator.load(QtTextsLocale(system), QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
      !translator.load(QStringLiteral("qtbase_zh_CN"), folder)) {
    return false;
  }
  // Qt stores just the pointer, so the caller's translator must outlive its use.
  return QCoreApplication::installTranslator(&translator);
}

bool InstallQtTranslation(QTranslator& translator, form::Language language, const QLocale& system) {
  if (language == form::Language::English) return false;
  return InstallQtTranslation(translator, system);
}

void UseWindowLanguage(QTranslator& translator, form::Language language) {
  // Set for English too, where the next call returns early.
  QLocale::setDefault(WindowLocale(language));
  InstallQtTranslation(translator, language);
}

}  // namespace changetocon::qt
