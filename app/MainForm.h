// The main window: pick a ".001" package, choose which parameter tables
// to convert, and convert it. Component and handler names follow the
// form's design, so the form reads the same as its layout table.
#pragma once

#include <QWidget>

#include "FormServices.h"
#include "PackageOpenDialog.h"

class QCheckBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(changetocon::gui::FormServices services = changetocon::gui::DefaultFormServices(),
                  QWidget* parent = nullptr);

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
  void BuildComponents();
  void ChoosePackage(const QString& path);
  void CentreOnScreen();
  void ShowHint(const QString& text);

  changetocon::gui::FormServices services_;
  bool placed_ = false;  // centred on its first showing
};

// The application's single window, set by start-up while the window exists.
extern TForm1* Form1;
