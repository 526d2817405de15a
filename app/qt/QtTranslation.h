// Qt's own texts (the file dialog's buttons and labels, a message box's
// OK) in the form's language: the form is Chinese, so Qt speaks Chinese
// too, in the system's Chinese variant when the system is Chinese.
#pragma once

#include <QLocale>

class QCoreApplication;
class QTranslator;

namespace changetocon::gui {

// The locale whose translation of Qt's texts the window loads.
QLocale QtTextsLocale(const QLocale& system);

// Loads Qt's translation for QtTextsLocale(system) into `translator` and
// installs it; false when the translation is not installed (Qt's texts
// then stay English).
bool InstallQtTranslation(QTranslator& translator, const QLocale& system = QLocale::system());

}  // namespace changetocon::gui
