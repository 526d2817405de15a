#include "FormModel.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "Changetocon/api/PackageFolders.h"
#include "CommandLine.h"
#include "frontend/MakeFolders.h"
#include "frontend/SystemErrno.h"
#include "FolderTexts.h"
#include "Messages.h"
#include "PlanTexts.h"
#include "ProgressMeter.h"

namespace changetocon::form {
namespace {

// The engine reports its faults in the report; a call that throws all the
// same fails its package alone, rather than ending the window.
template <typename Call>
Report Guarded(const std::filesystem::path& package, Call&& call) {
  std::string reason;
  try {
    return call();
  } catch (const std::exception& fault) {
    reason = fault.what();
  } catch (...) {
  }
  Report report;
  report.code = ResultCode::Failed;
  report.errors.push_back(Problem{.kind = ErrorKind::Unexpected, .file = PathToUtf8(package), .osReason = reason});
  return report;
}

bool IsPackageFile(const std::filesystem::path& path) {
  std::error_code error;
  return HasPackageName(path) && std::filesystem::is_regular_file(path, error);
}

bool IsFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// The packages directly in a folder, by name, added to `packages`; an
// unreadable folder has none.
void AddPackagesIn(const std::filesystem::path& folder, std::vector<std::filesystem::path>& packages) {
  if (std::optional<std::vector<std::filesystem::path>> found = PackagesInFolder(folder))
    packages.insert(packages.end(), found->begin(), found->end());
}

// The packages that `items` stand for: a folder stands for the packages
// directly in it; any other item is what `take` makes of it, if anything.
template <typename Take>
std::vector<std::filesystem::path> PackagesOf(std::span<const std::filesystem::path> items, Take take) {
  std::vector<std::filesystem::path> packages;
  for (const std::filesystem::path& item : items) {
    if (IsFolder(item)) {
      AddPackagesIn(item, packages);
    } else if (std::optional<std::filesystem::path> package = take(item)) {
      packages.push_back(std::move(*package));
    }
  }
  return packages;
}

// The engine's options for one job: its progress goes to `progress`, and
// it stops when `cancel` turns true.
EngineOptions JobOptions(const std::atomic<bool>& cancel, std::uint64_t imageLimit,
                         std::function<void(std::uint64_t, std::uint64_t)> progress = nullptr) {
  EngineOptions options;
  options.imageLimit = imageLimit;
  options.cancelRequested = [&cancel] { return cancel.load(); };
  options.readProgress = std::move(progress);
  return options;
}

// Makes the output folder, parents and all, before the first package is
// converted into it; the reason it could not be made, as a failed report.
// A failure takes back the folders made on the way.
std::optional<Report> MakeOutputFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return std::nullopt;
  const std::error_code error = frontend::MakeFolders(folder);
  if (!error) return std::nullopt;
  // The system's error as an errno where it has one, so that it is worded
  // with what to do next; else its own text.
  const int osError = frontend::SystemErrno(error);
  Report report;
  report.code = ResultCode::Failed;
  report.errors.push_back(OutputFolderProblem(folder, osError, error.message()));
  return report;
}

}  // namespace

FormModel::FormModel(FormView& view, FormEngine engine, Language language)
    : view_(view), engine_(std::move(engine)), language_(language) {
  SetStatus(Say(language_, TextId::WaitingForConversion));
  state_.outputText = OutputText(state_.outputFolder, language_);
  Publish();
}

FormModel::~FormModel() {
  // Nothing the worker still posts may reach a model that is gone.
  worker_.Stop();
  alive_.reset();
}

ConvertOptions FormModel::Tables() const {
  return {.convertStitchTable = state_.convertStitch, .convertSpeedTable = state_.convertSpeed};
}

void FormModel::SetConvertStitch(bool on) {
  if (state_.convertStitch == on) return;
  state_.convertStitch = on;
  DropBatchList();
  RefreshPlan();
  Publish();
}

void FormModel::SetConvertSpeed(bool on) {
  if (state_.convertSpeed == on) return;
  state_.convertSpeed = on;
  DropBatchList();
  RefreshPlan();
  Publish();
}

void FormModel::SetFailuresOnly(bool on) {
  if (state_.failuresOnly == on) return;
  state_.failuresOnly = on;
  Publish();
}

void FormModel::DropBatchList() {
  if (state_.busy || !batchList_) return;
  batchList_.reset();
  state_.batch = nullptr;
  state_.batchRows = 0;
  state_.batchLine.clear();
  state_.batchTip.clear();
}

void FormModel::RestoreLastFolder(const std::filesystem::path& folder) {
  if (state_.lastFolder == folder) return;
  state_.lastFolder = folder;
  Publish();
}

void FormModel::RestoreOutputFolder(const std::filesystem::path& folder) {
  if (state_.outputFolder == folder) return;
  state_.outputFolder = folder;
  state_.outputText = OutputText(folder, language_);
  DropBatchList();
  RefreshPlan();
  Publish();
}

void FormModel::ChooseOutputFolder() {
  if (state_.busy) return;
  const std::filesystem::path start = state_.outputFolder.empty() ? state_.lastFolder : state_.outputFolder;
  if (std::optional<std::filesystem::path> chosen = view_.AskFolder(start); chosen && !chosen->empty()) {
    RestoreOutputFolder(*chosen);
  }
}

void FormModel::OutputBesidePackages() {
  if (state_.busy) return;
  if (!state_.outputFolder.empty()) chosenOutputFolder_ = state_.outputFolder;
  RestoreOutputFolder({});
}

void FormModel::OutputToChosenFolder() {
  if (state_.busy) return;
  std::error_code error;
  if (!chosenOutputFolder_.empty() && std::filesystem::is_directory(chosenOutputFolder_, error)) {
    RestoreOutputFolder(chosenOutputFolder_);
    return;
  }
  ChooseOutputFolder();
}

void FormModel::SetImageLimit(std::uint64_t bytes) {
  if (bytes == 0 || state_.imageLimit == bytes) return;
  state_.imageLimit = bytes;
  Publish();
}

void FormModel::Browse() {
  if (state_.busy) return;
  std::vector<std::filesystem::path> chosen = view_.AskPackages(state_.lastFolder, true);
  if (!chosen.empty()) Choose(std::move(chosen));
}

bool FormModel::Drop(std::span<const std::filesystem::path> files) {
  if (state_.busy) return false;
  std::vector<std::filesystem::path> packages = DroppedPackages(files);
  if (packages.empty()) return false;
  Choose(std::move(packages));
  return true;
}

void FormModel::Open(std::span<const std::filesystem::path> arguments, bool convertAtOnce) {
  if (state_.busy || arguments.empty()) return;
  // "Open with" names files the user chose; a file that is missing or not a
  // package is kept, so that its facts say what is wrong with it.
  std::vector<std::filesystem::path> packages = PackagesOf(
      arguments, [](const std::filesystem::path& argument) {
        // A working folder that is gone leaves the name as it was given, never an exception.
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(argument, error);
        if (error) return std::optional(argument);
        return std::optional(std::move(absolute));
      });
  if (packages.empty()) return;
  Choose(std::move(packages));
  if (convertAtOnce) Convert();
}

void FormModel::OpenCommandLine(std::span<const std::filesystem::path> arguments) {
  const WindowCommandLine line = ParseWindowCommandLine(arguments);
  if (line.action != WindowCommandLine::Action::Open) return;
  Open(line.packages, line.convertAtOnce);
}

std::vector<std::filesystem::path> FormModel::DroppedPackages(std::span<const std::filesystem::path> files) {
  return PackagesOf(files, [](const std::filesystem::path& file) {
    return IsPackageFile(file) ? std::optional(file) : std::nullopt;
  });
}

void FormModel::Choose(std::vector<std::filesystem::path> packages) {
  StopFacts();
  DropBatchList();
  state_.lastFolder = packages.front().parent_path();
  state_.packages = std::move(packages);
  state_.selectionText = state_.packages.size() > 1 ? SelectionText(state_.packages, language_) : std::string();
  // A new choice has no result yet: the last one was another package's.
  SetStatus(Say(language_, TextId::WaitingForConversion));
  state_.facts.clear();
  ClearPlan();
  if (state_.packages.size() == 1) {
    StartFacts();
  } else {
    StartBatchPlan();
    Publish();
  }
}

void FormModel::StartFacts() {
  state_.facts = Say(language_, TextId::ReadingFacts);
  Publish();
  if (engine_.preview) {
    StartPlan();
    return;
  }
  StartJob(Job::Facts, [this, package = state_.packages.front(), tables = Tables(), limit = state_.imageLimit,
                        list = engine_.list](std::uint64_t id, const std::atomic<bool>& cancel) {
    Report listing = Guarded(package, [&] { return list(package, tables, JobOptions(cancel, limit)); });
    PostForJob(id, [this, listing = std::move(listing)] { FactsEnded(listing); });
  });
}

void FormModel::StartPlan() {
  StartJob(Job::Facts, [this, package = state_.packages.front(), output = state_.outputFolder, tables = Tables(),
                        limit = state_.imageLimit,
                        preview = engine_.preview](std::uint64_t id, const std::atomic<bool>& cancel) {
    OutputPreview plan = preview(package, output, tables, JobOptions(cancel, limit));
    PostForJob(id, [this, plan = std::move(plan)]() mutable { PreviewEnded(std::move(plan)); });
  });
}

void FormModel::PreviewEnded(OutputPreview preview) {
  PlanKnown(DescribePlan(preview, language_));
  lastPreview_ = std::move(preview);
  FactsEnded(lastPreview_->listing);
}

void FormModel::WindowActivated() {
  if (state_.busy || job_ != Job::None || state_.packages.empty()) return;
  if (state_.packages.size() > 1) {
    StartBatchPlan();
    return;
  }
  if (!lastPreview_ || !engine_.resurvey) return;
  StartJob(Job::Facts, [this, earlier = *lastPreview_, resurvey = engine_.resurvey](std::uint64_t id,
                                                                                      const std::atomic<bool>&) {
    OutputPreview plan = resurvey(earlier);
    PostForJob(id, [this, plan = std::move(plan)]() mutable {
      EndJob();
      // Published only when the folder changed: a window coming to the front repaints nothing else.
      PlanTexts texts = DescribePlan(plan, language_);
      lastPreview_ = std::move(plan);
      if (texts.line == state_.planLine && texts.text == state_.planText && texts.pane == state_.workPane) return;
      PlanKnown(std::move(texts));
      Publish();
    });
  });
}

void FormModel::StartBatchPlan() {
  if (!engine_.previewExisting) return;
  StartJob(Job::Facts, [this, packages = state_.packages, output = state_.outputFolder,
                        preview = engine_.previewExisting](std::uint64_t id, const std::atomic<bool>& cancel) {
    std::vector<OutputPreview> plans;
    for (const std::filesystem::path& package : packages) {
      if (cancel) return;
      plans.push_back(preview(package, output));
    }
    PostForJob(id, [this, plans = std::move(plans)] {
      EndJob();
      PlanKnown(DescribeBatchPlan(plans, language_));
      Publish();
    });
  });
}

void FormModel::RefreshPlan() {
  if (state_.busy || state_.packages.empty() || !engine_.preview) return;
  if (job_ == Job::Facts) {
    worker_.Stop();
    EndJob();
  }
  // The facts stay until the new reading replaces them: they rarely change.
  if (state_.packages.size() == 1) {
    if (state_.facts.empty()) state_.facts = Say(language_, TextId::ReadingFacts);
    StartPlan();
  } else {
    StartBatchPlan();
  }
}

void FormModel::PlanKnown(PlanTexts plan) {
  state_.planLine = std::move(plan.line);
  state_.planText = std::move(plan.text);
  state_.planBlocked = plan.blocked;
  state_.workPane = std::move(plan.pane);
}

void FormModel::ClearPlan() {
  lastPreview_.reset();
  state_.planLine.clear();
  state_.planText.clear();
  state_.planBlocked = false;
  state_.workPane = {};
}

void FormModel::StopFacts() {
  if (job_ != Job::Facts) return;
  worker_.Stop();
  EndJob();
  state_.facts.clear();
}

void FormModel::FactsEnded(const Report& listing) {
  EndJob();
  state_.facts = FactsText(listing, language_);
  Publish();
}

void FormModel::Convert() {
  if (state_.busy) return;
  // Nothing chosen yet: the technician is asked for the packages first.
  if (state_.packages.empty()) {
    Browse();
    return;
  }
  StopFacts();
  const std::vector<std::filesystem::path> packages = state_.packages;
  // A batch shows its list as it runs; one package has its message box.
  batchList_.reset();
  if (packages.size() > 1) batchList_ = std::make_shared<BatchList>();
  state_.batch = batchList_;
  state_.batchRows = 0;
  state_.batchLine = batchList_ ? BatchListLine(*batchList_, packages.size(), language_) : std::string();
  state_.batchTip.clear();
  BeginBusy(packages.size(), ConvertingLine(packages.front(), 0, packages.size(), language_), NamesOf(packages.front()));
  StartJob(Job::Convert, [this, job = ConversionJob{.packages = packages,
                                                    .output = state_.outputFolder,
                                                    .tables = Tables(),
                                                    .limit = state_.imageLimit,
                                                    .convert = engine_.convert,
                                                    .now = engine_.now,
                                                    .language = language_}](std::uint64_t id,
                                                                            const std::atomic<bool>& cancel) {
    ConvertOnWorker(job, id, cancel);
  });
}

void FormModel::ConvertOnWorker(const ConversionJob& job, std::uint64_t id, const std::atomic<bool>& cancel) {
  const std::vector<std::filesystem::path>& packages = job.packages;
  const std::filesystem::path& output = job.output;
  const auto& now = job.now;
  std::vector<BatchEntry> entries;
  entries.reserve(packages.size());
  // A folder that cannot be made fails every package with its reason; nothing is written.
  const std::optional<Report> noFolder = MakeOutputFolder(output);
  ProgressMeter meter(packages.size());
  // The rows of the packages ended since the last post, sent on together.
  std::vector<BatchListRow> ended;
  auto lastPost = now();
  const auto postEnded = [&] {
    if (ended.empty()) return;
    PostForJob(id, [this, rows = std::move(ended)]() mutable { RowsEnded(std::move(rows)); });
    ended.clear();
    lastPost = now();
  };
  for (std::size_t i = 0; i < packages.size(); ++i) {
    entries.push_back({.package = packages[i]});
    if (cancel) continue;  // stopped: the rest are listed as not started
    if (noFolder) {
      entries.back().report = noFolder;
    } else {
      if (i > 0) PostForJob(id, [this, i] { PackageStarted(i); });
      meter.StartPackage(i);
      // A long package after a few quick ones: their rows go out while it is read.
      auto progress = [&, moved = ProgressTo(id, meter)](std::uint64_t read, std::uint64_t total) {
        moved(read, total);
        if (!ended.empty() && now() - lastPost >= kBatchRowsEvery) postEnded();
      };
      entries.back().report = Guarded(packages[i], [&] {
        return job.convert(packages[i], output, job.tables, JobOptions(cancel, job.limit, progress));
      });
    }
    if (packages.size() > 1) {
      ended.push_back(MakeBatchListRow(entries.back(), job.language));
      if (now() - lastPost >= kBatchRowsEvery) postEnded();
    }
  }
  postEnded();
  PostForJob(id, [this, entries = std::move(entries)]() mutable { ConversionEnded(std::move(entries)); });
}

void FormModel::RowsEnded(std::vector<BatchListRow> rows) {
  if (!batchList_) return;
  for (BatchListRow& row : rows) batchList_->Add(std::move(row));
  ShowBatchSoFar(state_.packages.size());
  Publish();
}

void FormModel::ShowBatchSoFar(std::size_t packages) {
  state_.batchRows = batchList_->Size();
  state_.batchLine = BatchListLine(*batchList_, packages, language_);
  state_.batchTip = BatchFailuresTip(*batchList_, language_);
}

std::function<void(std::uint64_t, std::uint64_t)> FormModel::ProgressTo(std::uint64_t id, ProgressMeter& meter) {
  return [this, id, &meter](std::uint64_t read, std::uint64_t total) {
    if (const std::optional<int> percent = meter.Update(read, total)) {
      PostForJob(id, [this, moved = *percent] { ProgressMoved(moved); });
    }
  };
}

void FormModel::PackageStarted(std::size_t index) {
  // The packages cannot change while the batch runs: every command is refused.
  const std::size_t count = state_.packages.size();
  if (index >= count || state_.cancelling) return;
  state_.progressText = std::to_string(index + 1) + "/" + std::to_string(count);
  SetStatus(ConvertingLine(state_.packages[index], index, count, language_), NamesOf(state_.packages[index]));
  Publish();
}

void FormModel::ProgressMoved(int percent) {
  state_.progressPercent = percent;
  if (!state_.progressVisible && engine_.now() - jobStarted_ >= kProgressDelay) state_.progressVisible = true;
  Publish();
}

void FormModel::Cancel() {
  if (!state_.busy || state_.cancelling) return;
  state_.cancelling = true;
  SetStatus(Say(language_, TextId::Cancelling));
  worker_.RequestCancel();
  Publish();
}

void FormModel::ConversionEnded(std::vector<BatchEntry> entries) {
  EndBusy();
  // The plan told before the conversion is what it did; a second press
  // would replace what it wrote, which the plan read anew will tell.
  ClearPlan();
  if (entries.size() == 1 && entries.front().report) {
    SingleConversionEnded(*entries.front().report);
  } else {
    // The packages the worker did not post: those not started, listed at the end.
    if (batchList_) {
      for (std::size_t i = batchList_->Size(); i < entries.size(); ++i) batchList_->Add(MakeBatchListRow(entries[i], language_));
      ShowBatchSoFar(entries.size());
    }
    BatchEnded(entries);
  }
  if (job_ == Job::None) RefreshPlan();
}

void FormModel::SingleConversionEnded(const Report& report) {
  if (report.code == ResultCode::Cancelled) {
    SetStatus(Say(language_, TextId::CancelledNothingWritten));
    Publish();
    return;
  }
  if (!report.ok()) {
    SetStatus(ConversionFailedLine(report, language_), NamesIn(report));
    // Shown as the box comes up. A set a killed run left was settled
    // before the failure: said too.
    std::string text = ConversionFailedText(report, language_);
    for (const RecoveredSet& set : report.recovered) {
      text += '\n';  // appended: GCC 12 warns falsely on a literal joined to a temporary
      text += RecoveryText(set, language_);
    }
    ShowFailure({.caption = Say(language_, TextId::HintCaption),
                 .text = std::move(text),
                 .icon = MessageIcon::Error,
                 .language = language_});
    return;
  }
  SetStatus(ConversionDoneLine(report, language_), NamesIn(report));
  // Reading was stopped for the conversion; the conversion knows the same facts.
  if (state_.facts.empty() && !report.packages.empty()) {
    state_.facts = FactsText(report, language_);
  }
  Publish();
  OfferFolder({.caption = Say(language_, TextId::HintCaption),
               .text = Say(language_, TextId::ConversionComplete),
               .details = ConversionDoneDetails(report, language_),
               .icon = report.warnings.empty() ? MessageIcon::None : MessageIcon::Warning,
               .folder = CommonFolder(report.written),
               .language = language_});
}

void FormModel::BatchEnded(const std::vector<BatchEntry>& entries) {
  BatchResults results = MakeBatchResults(entries, state_.outputFolder, language_);
  results.failuresOnly = state_.failuresOnly;
  results.caption = Say(language_, TextId::HintCaption);
  SetStatus(results.headline);
  // A batch with failures shows it on the taskbar while its results are up.
  failureShown_ = results.icon == MessageIcon::Error;
  Publish();
  const bool open = view_.ShowBatchResults(results);
  if (std::exchange(failureShown_, false)) Publish();
  if (open && results.folder) OpenFolder(*results.folder);
}

void FormModel::ShowFailure(const Message& message) {
  failureShown_ = true;
  Publish();
  view_.ShowMessage(message);
  failureShown_ = false;
  Publish();
}

void FormModel::OfferFolder(const Message& message) {
  const std::optional<std::filesystem::path> folder = message.folder;
  if (view_.ShowMessage(message) && folder) OpenFolder(*folder);
}

void FormModel::OpenFolder(const std::filesystem::path& folder) {
  // Without a file manager a click would do nothing visible: the
  // technician is told why, and given the path to find the files by hand.
  if (const std::optional<FolderNotOpened> failed = view_.OpenFolder(folder))
    view_.ShowMessage(FolderNotOpenedMessage(folder, *failed, language_));
}

void FormModel::Close() {
  worker_.Stop();
  if (job_ == Job::None) return;
  if (state_.busy) {
    EndBusy();
    SetStatus(Say(language_, TextId::CancelledNothingWritten));
  } else {
    EndJob();
  }
  Publish();
}

void FormModel::StartJob(Job kind, std::function<void(std::uint64_t, const std::atomic<bool>&)> work) {
  job_ = kind;
  const std::uint64_t id = ++jobId_;
  jobStarted_ = engine_.now();
  worker_.Start([id, work = std::move(work)](const std::atomic<bool>& cancel) { work(id, cancel); });
}

void FormModel::PostForJob(std::uint64_t id, std::function<void()> handler) {
  view_.Post([alive = std::weak_ptr<const bool>(alive_), this, id, handler = std::move(handler)] {
    if (alive.expired() || id != jobId_) return;
    handler();
  });
}

void FormModel::BeginBusy(std::size_t batchSize, std::string statusLine, std::vector<std::string> statusNames) {
  state_.busy = true;
  state_.cancelling = false;
  // A batch shows its count at once; one package shows a bar only once it takes a while.
  state_.progressVisible = batchSize > 1;
  state_.progressPercent = 0;
  state_.progressText = batchSize > 1 ? "1/" + std::to_string(batchSize) : std::string();
  SetStatus(std::move(statusLine), std::move(statusNames));
  Publish();
}

void FormModel::SetStatus(std::string line, std::vector<std::string> names) {
  state_.statusLine = std::move(line);
  state_.statusNames = std::move(names);
}

void FormModel::EndBusy() {
  EndJob();
  state_.busy = false;
  state_.cancelling = false;
  state_.progressVisible = false;
  state_.progressPercent = 0;
  state_.progressText.clear();
}

void FormModel::EndJob() {
  job_ = Job::None;
  // Whatever the ended job still posts is stale.
  ++jobId_;
}

void FormModel::Publish() {
  if (state_.busy) {
    state_.taskbar = state_.cancelling        ? TaskbarProgress::Paused
                     : state_.progressVisible ? TaskbarProgress::Normal
                                              : TaskbarProgress::None;
  } else {
    state_.taskbar = failureShown_ ? TaskbarProgress::Error : TaskbarProgress::None;
  }
  view_.Show(state_);
}

}  // namespace changetocon::form
