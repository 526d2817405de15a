// The open, folder and save dialogs, in the window's language throughout.
// A desktop's own dialog speaks the desktop's language, and Qt's own
// dialog takes its dates from the system's locale and leaves a few words
// ("Folder", "bytes") untranslated, so a Chinese window on an English
// system (or the other way round) would show a dialog of two languages.
// The dialogs here are Qt's own, their labels from Qt's translation, and
// their folder kinds, sizes and dates in the window's language.
#pragma once

#include <QFileDialog>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/form/Catalog.h"

namespace changetocon::qt {

// The locale a window in `language` shows dates and numbers in.
QLocale WindowLocale(form::Language language);

// The window's language: the default locale's, set at start-up.
form::Language WindowLanguage();

// An open dialog of Qt's own, its file columns in `language`; not yet shown.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, form::Language language);

// The chosen files (native separators), none when the user cancels.
QStringList AskOpenFileNames(QWidget* owner, const QString& filter, const QString& startFolder, bool several,
                             form::Language language);
// The chosen folder, empty when the user cancels.
QString AskExistingFolder(QWidget* owner, const QString& startFolder, form::Language language);
// The file to save to, empty when the user cancels.
QString AskSaveFileName(QWidget* owner, const QString& suggested, const QString& filter, form::Language language);

}  // namespace changetocon::qt
