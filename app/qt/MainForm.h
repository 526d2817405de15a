// The main window: pick ".001" packages, choose which parameter tables to
// convert, and convert them. Component and handler names follow the form's
// design, so the form reads the same as its layout table. What the
// commands do is the form model's; this window forwards its events to the
// model and shows what the model says. The model's engine work runs on a
// worker thread and comes back through the window's event queue, so the
// window keeps painting and answering while a package is read.
#pragma once

#include <QWidget>
#include <optional>

#include "FormServices.h"
#include "PackageOpenDialog.h"
#include "model/FormModel.h"

class QCheckBox;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TForm1 : public QWidget, private changetocon::form::FormView {
  Q_OBJECT

 public:
  explicit TForm1(changetocon::gui::FormServices services = changetocon::gui::DefaultFormServices(),
                  changetocon::form::FormEngine engine = changetocon::form::DefaultFormEngine(),
                  QWidget* parent = nullptr);
  ~TForm1() override;

  // Components, in the order of the form's design. Qt's parent ownership frees them.
  QFrame* Panel1 = nullptr;
  QPushButton* Button1 = nullptr;  // caption "Decode": the hidden unpack command
  changetocon::gui::PackageOpenDialog OpenDialog;
  QPushButton* Button2 = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* Decode = nullptr;  // caption "转换": the convert command
  QLineEdit* Edit1 = nullptr;     // the package path; only browse, drop and the command line fill it
  QPushButton* Button3 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QCheckBox* CheckBoxWithParaDumu = nullptr;
  QCheckBox* CheckBoxWithParaSpeed = nullptr;
  QLabel* LabelRes = nullptr;
  // Added to the design: what the chosen package holds, the work's
  // progress, its cancel button, and the last result.
  QLabel* LabelFacts = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QLabel* LabelStatus = nullptr;

  // Click handlers; Sender is the clicked button and is not used.
  void Button1Click(QObject* Sender);       // unpack a package beside itself
  void Button2Click(QObject* Sender);       // runs the dialog and keeps nothing
  void Button3Click(QObject* Sender);       // browse for packages
  void DecodeClick(QObject* Sender);        // convert the chosen packages
  void ButtonCancelClick(QObject* Sender);  // stop the conversion or unpack in hand

  // The program's arguments: one package fills the path box, several are
  // converted as a batch.
  void OpenArguments(const QStringList& arguments);

  const changetocon::form::FormState& State() const { return model_->State(); }
  // True while engine work runs or its end has not been shown yet.
  bool Working() const { return model_->Working(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // FormView: what the model asks of the window.
  void Show(const changetocon::form::FormState& state) override;
  std::vector<std::filesystem::path> AskPackages(const std::filesystem::path& startFolder, bool several) override;
  bool ShowMessage(const changetocon::form::Message& message) override;
  void OpenFolder(const std::filesystem::path& folder) override;
  void Post(std::function<void()> task) override;

  void BuildComponents();
  void PlaceComponents();
  void ShowStatusLine();
  void CentreOnScreen();

  changetocon::gui::FormServices services_;
  std::optional<changetocon::form::FormModel> model_;  // made once the components exist
  QString statusLine_;  // the whole status line; the label shows it elided to its width
  std::filesystem::path savedFolder_;
  bool placed_ = false;  // centred on its first showing
  bool busyCursor_ = false;
  bool dragOffersPackages_ = false;  // what the drag in progress carries, as its entry found
};

// The application's single window, set by start-up while the window exists.
extern TForm1* Form1;
