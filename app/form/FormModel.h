// The main window without a toolkit: the form's state and what each of its
// commands does. A window forwards its events here (a click, a tick, a
// dropped file) and shows what the model tells its FormView; the same
// model serves the Qt and the Win32 window, and is tested without either.
//
// Engine work runs on a worker thread: a conversion and the
// reading of a chosen package's facts. The worker reports through
// FormView::Post, so the model's state is only ever touched on the
// window's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "BatchList.h"
#include "Catalog.h"
#include "FormEngine.h"
#include "FormView.h"
#include "FormWorker.h"
#include "PlanTexts.h"
#include "ResultTexts.h"

namespace changetocon::form {

// The file-open dialog's filter: one entry (TextId::PackageFilterName) listing every "*.001" file.
inline constexpr const char* kPackagePattern = "*.001";

// A batch's list fills in as its packages end, at most this often: a
// window that took every package of thousands at once would stall.
inline constexpr std::chrono::milliseconds kBatchRowsEvery{100};

// A package read in less than this never shows a progress bar: a bar that
// flashes for a moment tells nothing. A batch of several shows it at once.
inline constexpr std::chrono::milliseconds kProgressDelay{400};

class ProgressMeter;

class FormModel {
 public:
  // `view` must outlive the model; it is shown the start state at once.
  // Every text the model makes is in `language`, chosen once at start-up.
  explicit FormModel(FormView& view, FormEngine engine = DefaultFormEngine(),
                     Language language = Language::Chinese);
  // Stops the work in hand and waits for it; nothing it posts is handled.
  ~FormModel();
  FormModel(const FormModel&) = delete;
  FormModel& operator=(const FormModel&) = delete;

  const FormState& State() const { return state_; }
  // The tables the check boxes ask to convert.
  ConvertOptions Tables() const;
  // True while any engine work runs or its end has not yet been handled,
  // the facts of a chosen package included.
  bool Working() const { return job_ != Job::None; }

  // The check boxes, as the user set them.
  void SetConvertStitch(bool on);
  void SetConvertSpeed(bool on);
  // "只看失败": the batch's list shows only the packages that failed.
  void SetFailuresOnly(bool on);
  // The folder the dialog starts in, as the window remembered it from an
  // earlier run.
  void RestoreLastFolder(const std::filesystem::path& folder);

  // The output folder as the window remembered it from an earlier run;
  // empty for beside the packages.
  void RestoreOutputFolder(const std::filesystem::path& folder);
  // "输出到": the folder dialog; the chosen folder takes the outputs from
  // now on. Cancelled, nothing changes.
  void ChooseOutputFolder();
  // Outputs go beside each package again; the folder chosen before is
  // kept for OutputToChosenFolder.
  void OutputBesidePackages();
  // "输出到" ticked: the outputs go to the folder chosen before in this
  // session, when it is still there; else the folder dialog is asked.
  void OutputToChosenFolder();
  // The unpack limit, as the window remembered it or the user chose it
  // (ImageLimits.h); 0 is no limit and is ignored. It applies from the next job on.
  void SetImageLimit(std::uint64_t bytes);

  // Browse ("浏览"): the chosen package, or several, become the selection.
  void Browse();
  // Convert ("转换"): converts the chosen packages one after another,
  // beside themselves or into the output folder, which is made when it is
  // missing. With nothing chosen it opens the file dialog instead.
  void Convert();
  // Cancel ("取消"): asks the running command to stop. A package stopped
  // half-way writes nothing; the packages after it are not started.
  void Cancel();
  // Files or folders dropped on the window: the packages among them (a
  // folder stands for the ".001" files in it) become the selection. True
  // when there was one.
  bool Drop(std::span<const std::filesystem::path> files);
  // Packages (or folders of packages) to open.
  // They become the selection and wait for "转换", so that the options can
  // still be changed; with `convertAtOnce` (a file manager's "convert" verb)
  // they are converted at once.
  void Open(std::span<const std::filesystem::path> arguments, bool convertAtOnce = false);
  // The window's command line (ParseWindowCommandLine): packages and
  // folders, "--convert" anywhere among them to convert them at once,
  // "--" before packages whose names start with '-'. A line with "--help"
  // or a mistake opens nothing: the program answered it before the window
  // was made.
  void OpenCommandLine(std::span<const std::filesystem::path> arguments);
  // The window came back to the front: the technician may have changed the
  // output folder meanwhile (closed the program that held a file, cleared
  // its read-only mark). The plan looks at it again, without reading the
  // packages again; the facts stay.
  void WindowActivated();
  // The window is closing: stops the work in hand and waits for it. What
  // the stopped work still posts is not handled; a conversion stopped
  // half-way wrote nothing and is shown as cancelled.
  void Close();

  // The packages among dropped items that Drop would take: each existing
  // regular file whose extension is ".001" in any case, and for a folder
  // the ".001" files directly in it, by name.
  static std::vector<std::filesystem::path> DroppedPackages(std::span<const std::filesystem::path> files);

 private:
  enum class Job { None, Facts, Convert };

  void Choose(std::vector<std::filesystem::path> packages);
  void StartFacts();
  void StopFacts();
  // What converting the chosen package (or each of a batch) would do to
  // the output folder, read on the worker; the facts come with it.
  void StartPlan();
  void StartBatchPlan();
  // Reads the plan anew after the output folder or the tables changed.
  void RefreshPlan();
  // Takes the plan into the state; the caller publishes it.
  void PlanKnown(PlanTexts plan);
  void ClearPlan();
  // The facts and plan of one package, when the preview it came from is known.
  void PreviewEnded(OutputPreview preview);
  // Starts `work` on the worker as job `kind`, giving it the job's number.
  // What the work posts back is handled only while that job is current.
  void StartJob(Job kind, std::function<void(std::uint64_t id, const std::atomic<bool>& cancel)> work);
  // Runs `handler` on the window's thread if job `id` is still current.
  void PostForJob(std::uint64_t id, std::function<void()> handler);

  // What a conversion takes to the worker: copies, never the state.
  struct ConversionJob {
    std::vector<std::filesystem::path> packages;
    std::filesystem::path output;
    ConvertOptions tables;
    std::uint64_t limit = 0;
    decltype(FormEngine::convert) convert;
    decltype(FormEngine::now) now;
    Language language = Language::Chinese;
  };
  // Converts the job's packages on the worker, posting their rows and, at
  // the end, their reports.
  void ConvertOnWorker(const ConversionJob& job, std::uint64_t id, const std::atomic<bool>& cancel);

  // Posts the share of the job read as it moves, for the engine's readProgress.
  std::function<void(std::uint64_t, std::uint64_t)> ProgressTo(std::uint64_t id, ProgressMeter& meter);
  void PackageStarted(std::size_t index);
  void ProgressMoved(int percent);
  void FactsEnded(const Report& listing);
  // Rows of packages that ended, posted by the worker a few at a time.
  void RowsEnded(std::vector<BatchListRow> rows);
  // The batch line, its tooltip and the count of rows, of `packages` in all.
  void ShowBatchSoFar(std::size_t packages);
  // The pane shows the plan again: the options or the packages changed.
  void DropBatchList();
  void ConversionEnded(std::vector<BatchEntry> entries);
  void SingleConversionEnded(const Report& report);
  void BatchEnded(const std::vector<BatchEntry>& entries);
  // The commands' busy state: shown from the start of a command to its end.
  void BeginBusy(std::size_t batchSize, std::string statusLine, std::vector<std::string> statusNames);
  // The status line and the names in it that a line cut to its width keeps whole.
  void SetStatus(std::string line, std::vector<std::string> names = {});
  void EndBusy();
  void EndJob();
  void OfferFolder(const Message& message);
  // A failure's message, the taskbar showing the failure while it is up.
  void ShowFailure(const Message& message);
  void OpenFolder(const std::filesystem::path& folder);
  void Publish();

  FormView& view_;
  FormEngine engine_;
  Language language_;
  FormState state_;
  std::filesystem::path chosenOutputFolder_;  // the last output folder, kept while the box is cleared
  Job job_ = Job::None;
  bool failureShown_ = false;  // a failure's message is up: the taskbar says so
  std::uint64_t jobId_ = 0;
  std::chrono::steady_clock::time_point jobStarted_;
  // Posted handlers hold a weak reference: once the model closes, they do nothing.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  // The reading the plan of the one chosen package came from, for a second look.
  std::optional<OutputPreview> lastPreview_;
  // The batch running or run last; state_.batch shows it.
  std::shared_ptr<BatchList> batchList_;
  FormWorker worker_;  // last: stopped first, while everything its job uses still exists
};

}  // namespace changetocon::form
