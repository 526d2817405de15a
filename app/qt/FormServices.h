// The window's services outside itself: the file-open dialog, the message
// box, the file manager, the remembered folder and the language setting. They are values the
// form is given, so tests answer them in place of a user, never block on
// a modal dialog and never touch the user's settings.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/form/FormView.h"

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace changetocon::qt {

struct FormServices {
  // Runs a file-open dialog with a name filter, starting in `startFolder`
  // (when not empty); the chosen files, none when cancelled. With `several`
  // false, at most one.
  std::function<QStringList(QWidget* owner, const QString& filter, const QString& startFolder, bool several)>
      askOpenFileNames;
  // Shows a modal message box; returns once it is closed, true when the
  // user chose to open the message's folder.
  std::function<bool(QWidget* owner, const form::Message& message)> showMessage;
  // Shows a batch's results modally (a BatchResultsDialog); true when the
  // user chose to open their folder.
  std::function<bool(QWidget* owner, const form::BatchResults& results)> showBatchResults;
  // Runs the folder dialog, starting in `startFolder` (when not empty); the
  // chosen folder, empty when cancelled.
  std::function<QString(QWidget* owner, const QString& startFolder)> askFolder;
  // Runs the save dialog for a text file, suggesting `suggested`; the
  // chosen file, empty when cancelled.
  std::function<QString(QWidget* owner, const QString& suggested)> askSaveFileName;
  // Opens a folder in the desktop's file manager; why it did not, when it did not.
  std::function<std::optional<form::FolderNotOpened>(const QString& folder)> openFolder;
  // The folder the dialog started in last time, and keeping it for next time.
  std::function<QString()> loadLastFolder;
  std::function<void(const QString& folder)> saveLastFolder;
  // The output folder chosen last time (empty: beside the packages), and keeping it.
  std::function<QString()> loadOutputFolder;
  std::function<void(const QString& folder)> saveOutputFolder;
  // The unpack limit chosen last time (in bytes, ImageLimits.h; empty: the default), and keeping it.
  std::function<QString()> loadImageLimit;
  std::function<void(const QString& bytes)> saveImageLimit;
  // The language setting ("zh" or "en"; anything else, or nothing, leaves
  // the choice to the system). Read once at start-up, never written.
  std::function<QString()> loadLanguage;
};

// The real dialog, message box, file manager and settings.
FormServices DefaultFormServices();

// The message box that showMessage runs: caption, text, details under it,
// the message's icon, OK (which Esc presses too), and "打开文件夹" when the
// message has a folder.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const form::Message& message);
// The box's open-folder button, when it has one.
QAbstractButton* OpenFolderButton(const QMessageBox& box);

}  // namespace changetocon::qt
