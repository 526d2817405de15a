// Qt's own texts (the file dialog's buttons and labels, a message box's
// OK) in the window's language: a Chinese window has Qt speak Chinese too,
// in the system's Chinese variant when the system is Chinese; an English
// window keeps Qt's own English.
#pragma once

#include <QLocale>

#include "app/form/Catalog.h"

class QCoreApplication;
class QTranslator;

namespace changetocon::qt {

// The locale whose translation of Qt's texts the window loads.
QLocale QtTextsLocale(const QLocale& system);

// Loads Qt's translation for QtTextsLocale(system) into `translator` and
// installs it; false when the translation is not installed (Qt's texts
// then stay English).
bool InstallQtTranslation(QTranslator& translator, const QLocale& system = QLocale::system());
// The same for a window in `language`: for English nothing is loaded (and
// false returned), so Qt's texts stay its own English.
bool InstallQtTranslation(QTranslator& translator, form::Language language, const QLocale& system = QLocale::system());

// Everything of Qt in `language`: its texts as above, and its dates and
// numbers in the window's locale, which becomes the default locale (the
// file dialogs read the window's language from it).
void UseWindowLanguage(QTranslator& translator, form::Language language);

}  // namespace changetocon::qt
