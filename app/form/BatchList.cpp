#include "BatchList.h"

#include <algorithm>
#include <numeric>

#include "Messages.h"

namespace changetocon::form {
namespace {

RowKind KindOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Failed: return RowKind::Failed;
    case Outcome::WithWarnings: return RowKind::Warned;
    case Outcome::Converted: return RowKind::Done;
    case Outcome::Cancelled: return RowKind::Cancelled;
    case Outcome::NotStarted: return RowKind::NotStarted;
  }
  return RowKind::Done;
}

// Every problem of a failed report, the deciding one first, a line each.
std::string ProblemsText(const Report& report, Language language) {
  std::string text = DecidingProblemText(report, language);
  for (const Problem& problem : report.errors) {
    const std::string line = ProblemText(problem, language);
    if (line != text && text.find(line) == std::string::npos) {
      text += '\n';
      text += line;
    }
  }
  return text;
}

}  // namespace

BatchListRow MakeBatchListRow(const BatchEntry& entry, Language language) {
  BatchListRow row{.row = BatchResultsRow(entry, language), .kind = KindOf(OutcomeOf(entry))};
  std::string body;
  switch (row.kind) {
    case RowKind::Failed:
      body = ProblemsText(*entry.report, language);
      break;
    case RowKind::Warned:
    case RowKind::Done:
      body = ConversionDoneDetails(*entry.report, language);
      break;
    case RowKind::Cancelled:
    case RowKind::NotStarted:
      body = row.row.detail;
      break;
  }
  if (entry.report && row.kind == RowKind::Failed) {
    for (const RecoveredSet& set : entry.report->recovered) {
      body += '\n';
      body += RecoveryText(set, language);
    }
  }
  row.details = Say(language, TextId::InPackage, {row.row.package, row.row.result});
  row.details += '\n';
  row.details += body;
  return row;
}

void BatchList::Add(BatchListRow row) {
  const std::size_t kind = static_cast<std::size_t>(row.kind);
  // After every row of its kind and of the kinds above it.
  std::size_t place = 0;
  for (std::size_t k = 0; k <= kind; ++k) place += counts_[k];
  places_.push_back(place);
  failedPlaces_.push_back(row.kind == RowKind::Failed ? counts_[0] : 0);
  ++counts_[kind];
  if (row.kind == RowKind::Failed) failures_.push_back(rows_.size());
  rows_.push_back(std::move(row));
}

bool BatchList::Shown(std::size_t index, bool failuresOnly) const {
  return index < rows_.size() && (!failuresOnly || rows_[index].kind == RowKind::Failed);
}

std::size_t BatchList::PlaceOf(std::size_t index, bool failuresOnly) const {
  if (index >= rows_.size()) return 0;
  return failuresOnly ? failedPlaces_[index] : places_[index];
}

std::vector<std::size_t> BatchList::ShownOrder(bool failuresOnly) const {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (Shown(i, failuresOnly)) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [this](std::size_t a, std::size_t b) { return rows_[a].kind < rows_[b].kind; });
  return order;
}

std::string BatchListLine(const BatchList& list, std::size_t packages, Language language) {
  std::string line = Say(language, TextId::BatchListDone, {std::to_string(list.Size()), std::to_string(packages)});
  const std::size_t failed = list.CountOf(RowKind::Failed);
  const std::size_t warned = list.CountOf(RowKind::Warned);
  if (failed == 0 && warned == 0) return line + Say(language, TextId::BatchListNoFailure);
  line += Say(language, TextId::BatchListFailed, {std::to_string(failed)});
  if (warned > 0) line += Say(language, TextId::BatchListWarned, {std::to_string(warned)});
  return line;
}

std::string BatchFailuresTip(const BatchList& list, Language language) {
  std::string tip;
  const std::vector<std::size_t>& failures = list.Failures();
  for (std::size_t i = 0; i < failures.size() && i < kFailuresInTip; ++i) {
    const BatchRow& row = list.Rows()[failures[i]].row;
    if (!tip.empty()) tip += '\n';
    tip += Say(language, TextId::InPackage, {row.package, row.detail});
  }
  if (failures.size() > kFailuresInTip) {
    tip += '\n';
    tip += Say(language, TextId::BatchTipMore, {std::to_string(failures.size() - kFailuresInTip)});
  }
  return tip;
}

}  // namespace changetocon::form
