// The form's file-open dialog component: Execute() asks for packages and
// keeps the chosen names, as the browse command expects.
#pragma once

#include <QString>
#include <QStringList>

#include "FormServices.h"
#include "app/form/FormModel.h"

namespace changetocon::qt {

// One entry listing every "*.001" file: "001 (*.001)" in Chinese.
QString PackageFilter(form::Language language);

class PackageOpenDialog {
 public:
  PackageOpenDialog(QWidget* owner, decltype(FormServices::askOpenFileNames) ask,
                    form::Language language = form::Language::Chinese)
      : owner_(owner), ask_(std::move(ask)), filter_(PackageFilter(language)) {}

  // True when the user chose a file (or several, when allowed); FileName()
  // then holds the first's full path and FileNames() all of them.
  bool Execute(const QString& startFolder = QString(), bool several = false);
  QString FileName() const { return fileNames_.isEmpty() ? QString() : fileNames_.front(); }
  const QStringList& FileNames() const { return fileNames_; }
  const QString& Filter() const { return filter_; }

 private:
  QWidget* owner_;
  decltype(FormServices::askOpenFileNames) ask_;
  QString filter_;
  QStringList fileNames_;
};

}  // namespace changetocon::qt
