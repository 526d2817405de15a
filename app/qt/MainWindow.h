// The main window: pick ".001" packages, choose which parameter tables to
// convert, and convert them. What the commands do is the form model's;
// this window forwards its events to the model and shows what the model
// says. The model's engine work runs on a worker thread and comes back
// through the window's event queue, so the window keeps painting and
// answering while a package is read.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "FormServices.h"
#include "PackageOpenDialog.h"
#include "app/form/FormModel.h"

class QCheckBox;
class QCloseEvent;
class QContextMenuEvent;
class QMenu;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace changetocon::qt {

class MainWindow : public QWidget, private form::FormView {
  Q_OBJECT

 public:
  // Every label and every text of the model in `language`.
  explicit MainWindow(FormServices services = DefaultFormServices(),
                      form::FormEngine engine = form::DefaultFormEngine(),
                      form::Language language = form::Language::Chinese, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The controls, in tab order. Qt's parent ownership frees them.
  QFrame* panel = nullptr;  // fills the client area, under everything else
  PackageOpenDialog openDialog;
  QPushButton* convertButton = nullptr;  // "转换"
  QPushButton* cancelButton = nullptr;   // "取消", shown while busy
  QLineEdit* pathBox = nullptr;          // the chosen package; only browse, drop and the command line fill it;
                                         // disabled while busy, like the Win32 window's
  QPushButton* browseButton = nullptr;   // "浏览"
  QGroupBox* tablesGroup = nullptr;      // "输出参数"
  QCheckBox* stitchBox = nullptr;        // "度目": convert the stitch table
  QCheckBox* speedBox = nullptr;         // "速度": convert the speed table
  QLabel* pathLabel = nullptr;           // "选择转换的文件"
  QLabel* factsLabel = nullptr;          // what the chosen package holds
  QLabel* planLabel = nullptr;           // what "转换" is about to do, in one line; the whole plan in its tooltip
  QTreeWidget* workPane = nullptr;       // the plan a file a row, where the window has the height for it;
                                         // or a batch a package a row, failures first
  QCheckBox* paneFilter = nullptr;       // "只看失败", under a batch's list
  QPlainTextEdit* paneDetails = nullptr; // the chosen row's whole text, under the filter
  QProgressBar* progressBar = nullptr;   // shown while a long job runs
  QCheckBox* outputToggle = nullptr;     // "输出到": ticked, outputs go to the chosen folder
  QLineEdit* outputBox = nullptr;        // the chosen folder, or that outputs go beside the packages
  QPushButton* outputButton = nullptr;   // "选择…": the folder dialog
  QLabel* statusLabel = nullptr;         // what runs now, or the last result

  // The buttons' commands.
  void BrowseClicked();
  void ConvertClicked();
  void CancelClicked();

  // The program's arguments: packages and folders fill the path box and
  // wait for "转换"; with "--convert" among them they are converted at once.
  void OpenArguments(const QStringList& arguments);
  // Packages and folders from a command line already read: they fill the
  // path box, or are converted at once with `convertAtOnce`.
  void Open(const std::vector<std::filesystem::path>& packages, bool convertAtOnce);

  const form::FormState& State() const { return model_->State(); }
  // The settings menu that a right click on the form opens.
  std::unique_ptr<QMenu> SettingsMenu();
  // True while engine work runs or its end has not been shown yet.
  bool Working() const { return model_->Working(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The settings menu (SettingsMenu.h).
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // FormView: what the model asks of the window.
  void Show(const form::FormState& state) override;
  std::vector<std::filesystem::path> AskPackages(const std::filesystem::path& startFolder, bool several) override;
  bool ShowMessage(const form::Message& message) override;
  bool ShowBatchResults(const form::BatchResults& results) override;
  std::optional<std::filesystem::path> AskFolder(const std::filesystem::path& startFolder) override;
  std::optional<form::FolderNotOpened> OpenFolder(const std::filesystem::path& folder) override;
  void Post(std::function<void()> task) override;

  void BuildComponents();
  void PlaceComponents();
  void ShowStatusLine();
  // The path and output boxes show their whole text when it fits, else
  // elided in the middle, so that the file name stays in sight.
  void ShowPathBoxes();
  // The plan line, its tooltips and the work pane's list.
  void ShowPlan(const form::FormState& state);
  // A batch's list in the pane: the rows past those shown, each at its
  // place; refilled only when the list or the filter changed.
  void ShowBatchList(const form::FormState& state);
  void ShowPlanLine();
  void ShowRowDetails();
  void CentreOnScreen();

  FormServices services_;
  form::Language language_;
  std::optional<form::FormModel> model_;  // made once the components exist
  QString statusLine_;  // the whole status line; the label shows it elided to its width
  QString pathText_;    // the path box's whole text
  QString outputText_;  // the output box's whole text
  // The names in each of them, kept whole when it is elided.
  std::vector<std::string> statusNames_;
  form::WorkPane shownPane_;  // what the list holds: refilled only when it changes
  std::shared_ptr<const form::BatchList> shownBatch_;  // the batch the list holds, if any
  std::size_t shownBatchRows_ = 0;
  bool shownFailuresOnly_ = false;
  QString planLine_;  // the whole plan line; the label shows it elided to its width
  std::vector<std::string> pathNames_;
  std::vector<std::string> outputNames_;
  std::filesystem::path savedFolder_;
  std::filesystem::path savedOutputFolder_;
  std::uint64_t savedImageLimit_ = kDefaultImageLimit;
  QString caption_;  // the caption without the work's percentage
  bool placed_ = false;  // centred on its first showing
  bool busyCursor_ = false;
  bool dragOffersPackages_ = false;  // what the drag in progress carries, as its entry found
};

}  // namespace changetocon::qt
