#include "FileDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>

#include "CatalogText.h"

namespace changetocon::qt {
namespace {

// The columns of QFileSystemModel.
enum Column { kNameColumn = 0, kSizeColumn = 1, kKindColumn = 2, kDateColumn = 3 };

// Says a folder's kind, a file's size and a date in the window's language
// over the dialog's file model; every other text is the model's own.
class WindowLanguageColumns : public QIdentityProxyModel {
 public:
  WindowLanguageColumns(form::Language language, QObject* parent)
      : QIdentityProxyModel(parent), language_(language), locale_(WindowLocale(language)) {}

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr || !index.isValid()) return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    switch (index.column()) {
      case kSizeColumn:
        if (info.isFile()) return SizeText(info.size());
        break;
      case kKindColumn:
        if (info.isDir()) return CatalogText(language_, form::TextId::FolderKind);
        break;
      case kDateColumn:
        if (info.exists()) return locale_.toString(info.lastModified(), QLocale::ShortFormat);
        break;
      default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
  }

 private:
  QString SizeText(qint64 size) const {
    if (size < 1024) {
      return QString::fromStdString(form::Say(language_, form::TextId::ByteCount, {std::to_string(size)}));
    }
    return locale_.formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat);
  }

  form::Language language_;
  QLocale locale_;
};

std::unique_ptr<QFileDialog> MakeDialog(QWidget* owner, const QString& startFolder, form::Language language) {
  auto dialog = std::make_unique<QFileDialog>(owner, QString(), startFolder);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setProxyModel(new WindowLanguageColumns(language, dialog.get()));
  return dialog;
}

}  // namespace

QLocale WindowLocale(form::Language language) {
  return language == form::Language::Chinese
             ? QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China)
             : QLocale(QLocale::English, QLocale::UnitedStates);
}

form::Language WindowLanguage() {
  return QLocale().language() == QLocale::Chinese ? form::Language::Chinese : form::Language::English;
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, form::Language language) {
  return MakeDialog(owner, QString(), language);
}

QStringList AskOpenFileNames(QWidget* owner, const QString& filter, const QString& startFolder, bool several,
                             form::Language language) {
  const std::unique_ptr<QFileDialog> dialog = MakeDialog(owner, startFolder, language);
  dialog->setNameFilter(filter);
  dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (dialog->exec() != QDialog::Accepted) return {};
  QStringList chosen = dialog->selectedFiles();
  for (QString& file : chosen) file = QDir::toNativeSeparators(file);
  return chosen;
}

QString AskExistingFolder(QWidget* owner, const QString& startFolder, form::Language language) {
  const std::unique_ptr<QFileDialog> dialog = MakeDialog(owner, startFolder, language);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
  return QDir::toNativeSeparators(dialog->selectedFiles().constFirst());
}

QString AskSaveFileName(QWidget* owner, const QString& suggested, const QString& filter, form::Language language) {
  const std::unique_ptr<QFileDialog> dialog = MakeDialog(owner, QString(), language);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setNameFilter(filter);
  dialog->selectFile(suggested);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
  return QDir::toNativeSeparators(dialog->selectedFiles().constFirst());
}

}  // namespace changetocon::qt
