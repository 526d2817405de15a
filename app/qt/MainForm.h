// The main window: pick a ".001" package, choose which parameter tables
// to convert, and convert it. Component and handler names follow the
// form's design, so the form reads the same as its layout table. What the
// commands do is the form model's; this window forwards its events to the
// model and shows what the model says.
#pragma once

#include <QWidget>
#include <optional>

#include "FormServices.h"
#include "PackageOpenDialog.h"
#include "model/FormModel.h"

class QCheckBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm1 : public QWidget, private changetocon::form::FormView {
  Q_OBJECT

 public:
  explicit TForm1(changetocon::gui::FormServices services = changetocon::gui::DefaultFormServices(),
                  QWidget* parent = nullptr);
  ~TForm1() override;

  // Components, in the order of the form's design. Qt's parent ownership frees them.
  QFrame* Panel1 = nullptr;
  QPushButton* Button1 = nullptr;  // caption "Decode": the hidden unpack command
  changetocon::gui::PackageOpenDialog OpenDialog;
  QPushButton* Button2 = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* Decode = nullptr;  // caption "转换": the convert command
  QLineEdit* Edit1 = nullptr;     // the package path; only browse and drop fill it
  QPushButton* Button3 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QCheckBox* CheckBoxWithParaDumu = nullptr;
  QCheckBox* CheckBoxWithParaSpeed = nullptr;
  QLabel* LabelRes = nullptr;

  // Click handlers; Sender is the clicked button and is not used.
  void Button1Click(QObject* Sender);  // unpack a package beside itself
  void Button2Click(QObject* Sender);  // runs the dialog and keeps nothing
  void Button3Click(QObject* Sender);  // browse for a package
  void DecodeClick(QObject* Sender);   // convert the package in Edit1

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // FormView: what the model asks of the window.
  void Show(const changetocon::form::FormState& state) override;
  std::optional<std::filesystem::path> AskPackage() override;
  void ShowMessage(std::string_view caption, std::string_view text) override;

  void BuildComponents();
  void CentreOnScreen();

  changetocon::gui::FormServices services_;
  std::optional<changetocon::form::FormModel> model_;  // made once the components exist
  bool placed_ = false;  // centred on its first showing
  bool busyCursor_ = false;
};

// The application's single window, set by start-up while the window exists.
extern TForm1* Form1;
