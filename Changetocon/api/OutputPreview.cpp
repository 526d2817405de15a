#include "Changetocon/api/OutputPreview.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "Changetocon/api/OutputPlan.h"
#include "Changetocon/api/RunOnPackage.h"
#include "Changetocon/pipeline/SecondPackage.h"
#include "Changetocon/pipeline/WalkArchive.h"
#include "Changetocon/write/OutputNames.h"
#include "Changetocon/write/OutputSurvey.h"

namespace changetocon {

namespace fs = std::filesystem;

namespace {

FolderState StateOf(const fs::path& folder) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (!fs::exists(status)) return FolderState::WillBeMade;
  if (!fs::is_directory(status)) return FolderState::NotAFolder;
  return FolderTakesNewFiles(folder) ? FolderState::Ready : FolderState::NotWritable;
}

// What the set's commit does at `target` (OutputWriter.h): a made output
// replaces a file or link and fails on a folder; a file or link of the set
// that the package does not make is removed, a folder there is left alone.
// The writer never replaces or removes a read-only file, a file another
// program holds, or the package.
std::optional<PlannedOutput> Plan(const fs::path& target, bool made, const fs::path& package, bool packageRead) {
  const StandingEntry entry = LookAtEntry(target);
  const bool present = entry.kind == StandingEntry::Kind::File || entry.kind == StandingEntry::Kind::Link;
  if (!made && !present) return std::nullopt;
  PlannedOutput output{.file = target, .size = entry.size, .modified = entry.modified};
  if (!packageRead) {
    output.action = OutputAction::ReplaceOrRemove;
  } else if (!made) {
    output.action = OutputAction::Remove;
  } else {
    output.action = entry.kind == StandingEntry::Kind::None ? OutputAction::WriteNew : OutputAction::Replace;
  }
  if (entry.kind == StandingEntry::Kind::Folder) {
    output.blocked = OutputBlock::FolderInTheWay;
  } else if (present && SameFile(target, package)) {
    output.blocked = OutputBlock::IsPackage;
  } else if (entry.readOnly) {
    output.blocked = OutputBlock::ReadOnly;
  } else if (entry.inUse) {
    output.blocked = OutputBlock::InUse;
  }
  return output;
}

// Which outputs a package makes, by slot: what its conversion in memory filled.
using MadeOutputs = std::array<bool, kSlotCount>;

MadeOutputs MadeBy(const MemberSlots& slots) {
  MadeOutputs made{};
  for (std::size_t slot = 0; slot < kSlotCount; ++slot) made[slot] = slots.slots[slot].filled;
  return made;
}

// The outputs of one package in the writer's order, then the files of its
// set it removes; `made` empty when the package was not read.
void AddPlans(const fs::path& package, const fs::path& folder, const std::optional<MadeOutputs>& made,
              std::vector<PlannedOutput>& outputs) {
  std::vector<PlannedOutput> removed;
  for (Slot slot : kOutputOrder) {
    const fs::path target = OutputPath(folder, package.filename(), OutputExtension(slot));
    const bool makes = made && (*made)[static_cast<std::size_t>(slot)];
    std::optional<PlannedOutput> plan = Plan(target, makes, package, made.has_value());
    if (!plan) continue;
    (plan->action == OutputAction::Remove ? removed : outputs).push_back(std::move(*plan));
  }
  outputs.insert(outputs.end(), removed.begin(), removed.end());
}

// Walks the package in memory into `listing` as ListPackage does, and adds
// its plan when the walk succeeded (a failed one writes nothing).
void PreviewOne(const fs::path& package, const fs::path& folder, const ConvertOptions& tables,
                const EngineOptions& options, Report& listing, std::vector<PlannedOutput>& outputs) {
  RunOnPackage(package, options, listing, [&](ByteSource& source, PackageSummary& summary, const FileIdentity&) {
    WalkedPackage walked;
    Status status = WalkArchive(source, tables, options, walked, WalkPurpose::List);
    summary.counters = walked.diagnostics.counters();
    summary.members = std::move(walked.members);
    listing.warnings.insert(listing.warnings.end(), walked.diagnostics.warnings().begin(),
                            walked.diagnostics.warnings().end());
    if (status.ok()) AddPlans(package, folder, MadeBy(walked.slots), outputs);
    return status;
  });
}

fs::path FolderFor(const fs::path& package, const std::optional<fs::path>& outputDirectory) {
  return outputDirectory ? *outputDirectory : package.parent_path();
}

}  // namespace

bool OutputPreview::Blocked() const {
  if (folderState == FolderState::NotAFolder || folderState == FolderState::NotWritable) return true;
  return std::any_of(outputs.begin(), outputs.end(),
                     [](const PlannedOutput& output) { return output.blocked != OutputBlock::None; });
}

OutputPreview PreviewOutputs(const fs::path& package, const std::optional<fs::path>& outputDirectory,
                             const ConvertOptions& tables, const EngineOptions& options) {
  OutputPreview preview{.folder = FolderFor(package, outputDirectory)};
  preview.folderState = StateOf(preview.folder);
  PreviewOne(package, preview.folder, tables, options, preview.listing, preview.outputs);
  SettleCode(preview.listing);  // the facts are the package's; a second package only adds its outputs
  // The second package, as ConvertPackage takes it: after a package that
  // was not stopped, unless it would write the package's own files; one
  // that cannot be opened is passed over.
  const ResultCode firstCode = preview.listing.packages.front().code;
  const std::optional<fs::path> second = firstCode == ResultCode::Cancelled ? std::nullopt : SecondPackageBeside(package);
  if (second && !SecondPackageWritesTheSameFiles(package, preview.folder)) {
    Report secondListing;
    std::vector<PlannedOutput> secondOutputs;
    PreviewOne(*second, preview.folder, tables, options, secondListing, secondOutputs);
    if (secondListing.packages.front().code != ResultCode::CannotOpen) {
      preview.outputs.insert(preview.outputs.end(), secondOutputs.begin(), secondOutputs.end());
      preview.listing.packages.push_back(std::move(secondListing.packages.front()));
    }
  }
  return preview;
}

OutputPreview PreviewExistingOutputs(const fs::path& package, const std::optional<fs::path>& outputDirectory) {
  OutputPreview preview{.folder = FolderFor(package, outputDirectory)};
  preview.folderState = StateOf(preview.folder);
  AddPlans(package, preview.folder, std::nullopt, preview.outputs);
  return preview;
}

OutputPreview ResurveyOutputs(const OutputPreview& earlier) {
  OutputPreview preview{.folder = earlier.folder, .listing = earlier.listing};
  preview.folderState = StateOf(preview.folder);
  // Only a package that was read whole has outputs; the one that failed
  // (or was passed over) writes nothing now as then.
  for (const PackageSummary& summary : earlier.listing.packages) {
    if (summary.code != ResultCode::Success) continue;
    MadeOutputs made{};
    for (Slot slot : kOutputOrder) {
      const fs::path target = OutputPath(preview.folder, summary.package.filename(), OutputExtension(slot));
      made[static_cast<std::size_t>(slot)] =
          std::any_of(earlier.outputs.begin(), earlier.outputs.end(), [&](const PlannedOutput& output) {
            return output.file == target && output.action != OutputAction::Remove;
          });
    }
    AddPlans(summary.package, preview.folder, made, preview.outputs);
  }
  return preview;
}

}  // namespace changetocon
