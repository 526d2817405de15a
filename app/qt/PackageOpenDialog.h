// The form's file-open dialog component: Execute() asks for a package and
// keeps the chosen name, as the form's browse and unpack commands expect.
#pragma once

#include <QString>

#include "model/FormModel.h"
#include "FormServices.h"

namespace changetocon::gui {

// One entry named "001" listing every "*.001" file.
inline const QString kPackageFilter =
    QStringLiteral("%1 (%2)").arg(QLatin1String(form::kPackageFilterName), QLatin1String(form::kPackagePattern));

class PackageOpenDialog {
 public:
  PackageOpenDialog(QWidget* owner, decltype(FormServices::askOpenFileName) ask)
      : owner_(owner), ask_(std::move(ask)) {}

  // True when the user chose a file; FileName() then holds its full path.
  bool Execute();
  const QString& FileName() const { return fileName_; }
  const QString& Filter() const { return filter_; }

 private:
  QWidget* owner_;
  decltype(FormServices::askOpenFileName) ask_;
  QString filter_ = kPackageFilter;
  QString fileName_;
};

}  // namespace changetocon::gui
