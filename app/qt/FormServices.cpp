#include "FormServices.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace changetocon::gui {

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& caption, const QString& text) {
  return std::make_unique<QMessageBox>(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
}

FormServices DefaultFormServices() {
  FormServices services;
  services.askOpenFileName = [](QWidget* owner, const QString& filter) -> std::optional<QString> {
    const QString chosen = QFileDialog::getOpenFileName(owner, QString(), QString(), filter);
    if (chosen.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(chosen);
  };
  services.showMessage = [](QWidget* owner, const QString& caption, const QString& text) {
    MakeMessageBox(owner, caption, text)->exec();
  };
  return services;
}

}  // namespace changetocon::gui
