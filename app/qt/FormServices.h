// The window's modal services: the file-open dialog and the message box.
// They are values the form is given, so tests answer them in place of a
// user and never block on a modal dialog.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace changetocon::gui {

struct FormServices {
  // Runs a file-open dialog with a name filter; the chosen file, or nothing when cancelled.
  std::function<std::optional<QString>(QWidget* owner, const QString& filter)> askOpenFileName;
  // Shows a modal message box with a single OK button; returns once it is closed.
  std::function<void(QWidget* owner, const QString& caption, const QString& text)> showMessage;
};

// The real dialog and message box.
FormServices DefaultFormServices();

// The message box that showMessage runs: text, caption, an OK button, no icon.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& caption, const QString& text);

}  // namespace changetocon::gui
