/*
 * Puts what a conversion will do to its output folder into words: a summary line, a full text and
 * the rows of a pane. Both describing functions make one pass over the planned files, in which
 * AddFile extends text and pane together, so the two list the files in the same order. The first
 * line of the text is put in front after that pass. A problem with the output folder itself
 * replaces the summary, because it stops every file.
 */
#include "PlanTexts.h"

#include <cstdio>
#include <ctime>
#include <set>

#include "Messages.h"

namespace changetocon::form {
namespace {

std::string Count(std::size_t n) { return std::to_string(n); }

std::string Name(const std::filesystem::path& path) { return PathToUtf8(path.filename()); }

TextId ActionText(OutputAction action) {
  switch (action) {
    case OutputAction::WriteNew: return TextId::PlanActionNew;
    case OutputAction::Replace: return TextId::PlanActionReplace;
    case OutputAction::Remove: return TextId::PlanActionRemove;
    case OutputAction::ReplaceOrRemove: return TextId::PlanActionReplaceOrRemove;
  }
  return TextId::PlanActionNew;
}

std::string BlockText(OutputBlock block, Language language) {
  switch (block) {
    // The empty text leaves the note cell blank, and AddFile then drops it from the file's line.
    case OutputBlock::None: return {};
    case OutputBlock::ReadOnly: return Say(language, TextId::PlanBlockReadOnly);
    case OutputBlock::InUse: return Say(language, TextId::PlanBlockInUse);
    case OutputBlock::FolderInTheWay: return Say(language, TextId::PlanBlockFolder);
    case OutputBlock::IsPackage: return Say(language, TextId::PlanBlockPackage);
  }
  return {};
}

WorkPane EmptyPane(Language language) {
  // The order of these columns must match the cells that AddFile puts in a row: name, action,
  // size, time, note. Nothing checks one against the other.
  WorkPane pane;
  for (TextId column : {TextId::PlanFileColumn, TextId::PlanActionColumn, TextId::PlanSizeColumn,
                        TextId::PlanTimeColumn, TextId::PlanNoteColumn})
    pane.columns.push_back(Say(language, column));
  return pane;
}

// A row of the pane and a line of the text for one file.
void AddFile(const PlannedOutput& output, Language language, PlanTexts& plan) {
  // Only a file that is there already has a size and a time to show; a new one gets blank cells,
  // and so does a time of 0.
  const bool standing = output.action != OutputAction::WriteNew;
  std::vector<std::string> row{Name(output.file), Say(language, ActionText(output.action)),
                               standing ? SizeText(output.size, language) : std::string(),
                               standing && output.modified != 0 ? LocalTimeText(output.modified) : std::string(),
                               BlockText(output.blocked, language)};
  std::string line = row[0] + "  " + row[1];
  // The pane keeps blank cells so that the others stay under their columns, while the text skips
  // them: a new file with nothing in its way reads as name and action only.
  for (std::size_t cell = 2; cell < row.size(); ++cell) {
    if (!row[cell].empty()) line += "  " + row[cell];
  }
  plan.text += "\n" + line;
  // Moved only now, after the line has taken its copies of the cells. The entry in marked goes
  // with this row by index, so the two lists must grow together.
  plan.pane.rows.push_back(std::move(row));
  plan.pane.marked.push_back(output.blocked != OutputBlock::None);
}

// "（只读 1 个，被占用 1 个，转换将失败）" for what stops the files; empty when nothing does.
std::string BlockedCounts(const std::vector<const PlannedOutput*>& outputs, Language language) {
  // Each comparison adds 1 or 0, so a file counts under one reason at most, and an unblocked one
  // under none.
  std::size_t readOnly = 0, inUse = 0, inTheWay = 0, package = 0;
  for (const PlannedOutput* output : outputs) {
    readOnly += output->blocked == OutputBlock::ReadOnly;
    inUse += output->blocked == OutputBlock::InUse;
    inTheWay += output->blocked == OutputBlock::FolderInTheWay;
    package += output->blocked == OutputBlock::IsPackage;
  }
  std::string parts;
  const auto add = [&](std::size_t n, TextId id) {
    // Reasons that stop no file are left out, and the separator goes only between parts: 1
    // read-only and 2 in use give two parts with one separator.
    if (n == 0) return;
    if (!parts.empty()) parts += Say(language, TextId::PlanPartSeparator);
    parts += Say(language, id, {Count(n)});
  };
  add(readOnly, TextId::PlanReadOnlyCount);
  add(inUse, TextId::PlanInUseCount);
  add(inTheWay, TextId::PlanInTheWayCount);
  add(package, TextId::PlanPackageCount);
  if (parts.empty()) return {};
  return Say(language, TextId::PlanBlockedOpen) + parts + Say(language, TextId::PlanWillFail) +
         Say(language, TextId::PlanBlockedClose);
}

// What stops every file at once: the output folder itself; empty when it is usable.
std::string FolderProblem(const OutputPreview& preview, Language language) {
  if (preview.folderState == FolderState::NotAFolder)
    return Say(language, TextId::PlanNotAFolder, {DisplayPath(preview.folder)});
  if (preview.folderState == FolderState::NotWritable)
    return Say(language, TextId::PlanNotWritable, {DisplayPath(preview.folder)});
  return {};
}

std::string IntoLine(const OutputPreview& preview, Language language) {
  std::string line = Say(language, TextId::PlanInto, {DisplayPath(preview.folder)});
  if (preview.folderState == FolderState::WillBeMade) line += Say(language, TextId::PlanFolderToBeMade);
  return line;
}

}  // namespace

PlanTexts DescribePlan(const OutputPreview& preview, Language language) {
  PlanTexts plan{.blocked = preview.Blocked(), .pane = EmptyPane(language)};
  std::size_t written = 0, replaced = 0, removed = 0;
  // Points into preview.outputs, which the caller keeps alive for the length of this call; the
  // pointers are not kept beyond it.
  std::vector<const PlannedOutput*> standing;
  for (const PlannedOutput& output : preview.outputs) {
    // Counts everything except removals, so replaced files are in it too. One file of each of the
    // four actions gives written 3, replaced 1 and removed 1.
    written += output.action != OutputAction::Remove;
    replaced += output.action == OutputAction::Replace;
    removed += output.action == OutputAction::Remove;
    if (output.action != OutputAction::WriteNew) standing.push_back(&output);
    AddFile(output, language, plan);
  }
  // Done before the early returns below, so that the text is whole even when the line reports a
  // problem.
  plan.text = IntoLine(preview, language) + plan.text;
  if (const std::string problem = FolderProblem(preview, language); !problem.empty()) {
    plan.line = problem;
    return plan;
  }
  // Every output is counted in one of these two, so both being zero means that nothing is planned.
  if (written == 0 && removed == 0) {
    plan.line = Say(language, TextId::PlanNothing);
    return plan;
  }
  // Where they go is said at once: beside the package or into a folder chosen long ago.
  plan.line = Say(language, TextId::PlanWritesInto, {Count(written), DisplayPath(preview.folder)});
  if (replaced > 0) plan.line += Say(language, TextId::PlanReplaces, {Count(replaced)});
  if (removed > 0) plan.line += Say(language, TextId::PlanRemoves, {Count(removed)});
  plan.line += BlockedCounts(standing, language);
  return plan;
}

PlanTexts DescribeBatchPlan(const std::vector<OutputPreview>& previews, Language language) {
  PlanTexts plan{.pane = EmptyPane(language)};
  std::vector<const PlannedOutput*> standing;
  // Holds the folders with at least one listed file, while outputFolders holds those of all
  // previews. As sets they name a folder shared by several packages once, and in sorted order.
  std::set<std::filesystem::path> folders;
  std::set<std::filesystem::path> outputFolders;
  std::string problem;
  for (const OutputPreview& preview : previews) {
    outputFolders.insert(preview.folder);
    plan.blocked = plan.blocked || preview.Blocked();
    // The first problem found is the one shown; later packages do not replace it.
    if (problem.empty()) problem = FolderProblem(preview, language);
    for (const PlannedOutput& output : preview.outputs) {
      // Taken without the test for new files that DescribePlan makes, since a batch's previews are
      // expected to list files that exist already.
      standing.push_back(&output);
      folders.insert(preview.folder);
      AddFile(output, language, plan);
    }
  }
  std::string where;
  for (const std::filesystem::path& folder : folders) {
    if (!where.empty()) where += Say(language, TextId::NameSeparator);
    where += DisplayPath(folder);
  }
  if (!problem.empty()) {
    plan.line = problem;
  } else if (standing.empty()) {
    // No file is listed, so folders is empty here and the names have to come from outputFolders.
    std::string into;
    for (const std::filesystem::path& folder : outputFolders) {
      if (!into.empty()) into += Say(language, TextId::NameSeparator);
      into += DisplayPath(folder);
    }
    plan.line = Say(language, TextId::BatchPlanNone, {Count(previews.size())});
    if (!into.empty()) plan.line += Say(language, TextId::BatchPlanInto, {into});
  } else {
    plan.line = Say(language, TextId::BatchPlan, {Count(previews.size()), Count(standing.size())}) +
                Say(language, TextId::BatchPlanFolders, {where}) + BlockedCounts(standing, language);
  }
  // The summary itself opens the text, where a single package has its folder line, as a batch may
  // go to several folders.
  plan.text = plan.line + plan.text;
  return plan;
}

std::string SizeText(std::uint64_t bytes, Language language) {
  // Units are steps of 1024: 1023 is still given in bytes, 12595 gives 12.3 and 4194304 gives 4.0
  // in the larger unit. Even the largest 64-bit size needs only 14 digits before the point, so the
  // buffer is big enough.
  if (bytes < 1024) return Say(language, TextId::SizeBytes, {std::to_string(bytes)});
  char number[32];
  const bool mega = bytes >= 1024 * 1024;
  std::snprintf(number, sizeof number, "%.1f", static_cast<double>(bytes) / (mega ? 1024.0 * 1024.0 : 1024.0));
  return Say(language, mega ? TextId::SizeMegabytes : TextId::SizeKilobytes, {number});
}

std::string LocalTimeText(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
#ifdef _WIN32
  // The two platforms' functions take their arguments in opposite order and report failure
  // differently, one by a number, the other by null. Either way a time that cannot be converted
  // gives an empty text and thus a blank cell.
  if (localtime_s(&local, &time) != 0) return {};
#else
  if (localtime_r(&time, &local) == nullptr) return {};
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace changetocon::form
