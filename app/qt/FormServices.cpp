#include "FormServices.h"

#include "BatchResultsDialog.h"
#include "CatalogText.h"
#include "FileDialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

namespace changetocon::qt {
namespace {

// None, and a value outside the enum, reach the last return. With no default label, a compiler can
// warn when a new icon is not handled here.
QMessageBox::Icon BoxIcon(form::MessageIcon icon) {
  switch (icon) {
    case form::MessageIcon::Warning:
      return QMessageBox::Warning;
    case form::MessageIcon::Error:
      return QMessageBox::Critical;
    case form::MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// The button's object name, shared by its maker and its finder. The caption could not serve, as it
// changes with the language.
constexpr const char* kOpenFolderRole = "openFolder";

// The save dialog for the results list, its filter named in `language`.
QString AskSaveTextFile(QWidget* owner, const QString& suggested, form::Language language) {
  const QString filter = CatalogText(language, form::TextId::TextFilterName) +
                         QStringLiteral(" (") + QString::fromUtf8(form::kTextPattern) + QStringLiteral(")");
  return AskSaveFileName(owner, suggested, filter, language);
}

// QSettings cannot be copied, so this return relies on C++17 building it straight in the caller.
// Used there as a temporary, it writes its changes out when the statement ends.
QSettings FormSettings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("changetocon"),
                   QStringLiteral("changetocon-gui"));
}

}  // namespace

// The box has two owners: the returned pointer and, when given, the parent widget. Drop the
// pointer while the owner still lives, or both would delete the box.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const form::Message& message) {
  auto box = std::make_unique<QMessageBox>(BoxIcon(message.icon), QString::fromStdString(message.caption), QString::fromStdString(message.text),
                                           QMessageBox::Ok, owner);
  if (!message.details.empty()) box->setInformativeText(QString::fromStdString(message.details));
  if (message.folder) {
    QPushButton* open = box->addButton(CatalogText(message.language, form::TextId::OpenFolder),
                                       QMessageBox::ActionRole);
    open->setObjectName(QString::fromLatin1(kOpenFolderRole));
  }
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);
  return box;
}

QAbstractButton* OpenFolderButton(const QMessageBox& box) {
  return box.findChild<QPushButton*>(QString::fromLatin1(kOpenFolderRole));
}

FormServices DefaultFormServices() {
  FormServices services;
  services.askOpenFileNames = [](QWidget* owner, const QString& filter, const QString& startFolder,
                                 bool several) {
    return AskOpenFileNames(owner, filter, startFolder, several, WindowLanguage());
  };
  services.showMessage = [](QWidget* owner, const form::Message& message) {
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(owner, message);
    box->exec();
    return box->clickedButton() != nullptr && box->clickedButton() == OpenFolderButton(*box);
  };
  services.askFolder = [](QWidget* owner, const QString& startFolder) {
    return AskExistingFolder(owner, startFolder, WindowLanguage());
  };
  services.askSaveFileName = [](QWidget* owner, const QString& suggested) {
    return AskSaveTextFile(owner, suggested, WindowLanguage());
  };
  services.showBatchResults = [](QWidget* owner, const form::BatchResults& results) {
    FormServices inner = DefaultFormServices();
    // The save dialog's filter in the results' language.
    const auto askSave = [language = results.language](QWidget* dialogOwner, const QString& suggested) {
      return AskSaveTextFile(dialogOwner, suggested, language);
    };
    BatchResultsDialog dialog(results, owner, askSave, inner.showMessage);
    dialog.exec();
    return dialog.OpenFolderChosen();
  };
  services.openFolder = [](const QString& folder) -> std::optional<form::FolderNotOpened> {
    if (!QFileInfo(folder).isDir()) return form::FolderNotOpened{.cause = form::FolderNotOpened::Cause::FolderMissing};
    // False when no launcher could be started: xdg-open (or the
    // desktop's own opener) is missing.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) return std::nullopt;
    return form::FolderNotOpened{.cause = form::FolderNotOpened::Cause::NoFileManager};
  };
  services.loadLastFolder = [] { return FormSettings().value(QStringLiteral("lastFolder")).toString(); };
  services.saveLastFolder = [](const QString& folder) {
    FormSettings().setValue(QStringLiteral("lastFolder"), folder);
  };
  services.loadOutputFolder = [] { return FormSettings().value(QStringLiteral("outputFolder")).toString(); };
  services.saveOutputFolder = [](const QString& folder) {
    FormSettings().setValue(QStringLiteral("outputFolder"), folder);
  };
  services.loadImageLimit = [] { return FormSettings().value(QStringLiteral("imageLimit")).toString(); };
  services.saveImageLimit = [](const QString& bytes) { FormSettings().setValue(QStringLiteral("imageLimit"), bytes); };
  services.loadLanguage = [] { return FormSettings().value(QStringLiteral("language")).toString(); };
  return services;
}

}  // namespace changetocon::qt
