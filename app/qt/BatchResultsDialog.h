// The results of a batch: the headline, where the outputs went and a
// scrolling table with a row per package, failures first, the chosen
// row's whole text under it and a filter for the failures, with "打开文件夹", copying the
// list and saving it as a text file. It never outgrows the screen's work
// area, however many packages there were; Esc and Enter close it.
#pragma once

#include <QDialog>
#include <functional>

#include "app/form/FormView.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace changetocon::qt {

class BatchResultsDialog : public QDialog {
  Q_OBJECT

 public:
  // `askSaveFileName` runs the save dialog (the chosen file, empty when
  // cancelled); `showMessage` says when the list could not be saved.
  BatchResultsDialog(const form::BatchResults& results, QWidget* owner,
                     std::function<QString(QWidget*, const QString& suggested)> askSaveFileName,
                     std::function<bool(QWidget*, const form::Message&)> showMessage);

  QLabel* headline = nullptr;
  QLabel* whereLabel = nullptr;
  QTableWidget* table = nullptr;       // failures first, then warnings, then the rest
  QCheckBox* failuresOnly = nullptr;   // "只看失败": hides the other rows
  QPlainTextEdit* details = nullptr;   // the chosen row's whole text
  QPushButton* openFolderButton = nullptr;  // only when the results have a folder
  QPushButton* copyButton = nullptr;
  QPushButton* saveButton = nullptr;
  QPushButton* closeButton = nullptr;

  // True once the user chose to open the folder (the dialog is then closed).
  bool OpenFolderChosen() const { return openFolderChosen_; }
  void CopyList();
  void SaveList();

 private:
  void FitToScreen();
  void ShowFilter(bool on);
  void ShowDetails();

  form::BatchResults results_;
  std::function<QString(QWidget*, const QString&)> askSaveFileName_;
  std::function<bool(QWidget*, const form::Message&)> showMessage_;
  bool openFolderChosen_ = false;
};

}  // namespace changetocon::qt
