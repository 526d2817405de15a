// A batch as a list that fills in while it runs: a row per package as it
// ends, in the batch's order, and where each row goes in the list as the
// window shows it (failures first, then warnings, then the rest, each
// kind in the batch's order). A row's place is fixed when it arrives, so
// that a view inserts each new row at its place and never refills the
// list for one package: with thousands of packages that would stall it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "FormView.h"
#include "ResultTexts.h"

namespace changetocon::form {

struct BatchListRow {
  BatchRow row;
  RowKind kind = RowKind::Done;
  std::string details;  // the whole text: the reason, or every warning and the files written
  bool operator==(const BatchListRow&) const = default;
};

// The row of one package of a batch, in `language`.
BatchListRow MakeBatchListRow(const BatchEntry& entry, Language language = Language::Chinese);

class BatchList {
 public:
  void Add(BatchListRow row);

  // In the batch's order.
  const std::vector<BatchListRow>& Rows() const { return rows_; }
  std::size_t Size() const { return rows_.size(); }
  std::size_t CountOf(RowKind kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  // The failed rows' indices, in the batch's order.
  const std::vector<std::size_t>& Failures() const { return failures_; }

  // Whether row `index` is shown with the filter "只看失败" set or not.
  bool Shown(std::size_t index, bool failuresOnly) const;
  // Where row `index` went among the rows shown when it arrived, counted
  // from the top: a view that inserts the rows in arrival order, each at
  // its place, ends with the list in ShownOrder.
  std::size_t PlaceOf(std::size_t index, bool failuresOnly) const;
  // The rows' indices from the top of the list as shown.
  std::vector<std::size_t> ShownOrder(bool failuresOnly) const;

 private:
  static constexpr std::size_t kKinds = 5;
  std::vector<BatchListRow> rows_;
  std::vector<std::size_t> places_;  // per row, with every row shown
  std::vector<std::size_t> failedPlaces_;  // per failed row, among the failed
  std::vector<std::size_t> failures_;
  std::size_t counts_[kKinds] = {};
};

// The line over the list while the batch runs and after: "已处理 120/2000
// 个：失败 1 个，有警告 5 个".
std::string BatchListLine(const BatchList& list, std::size_t packages, Language language = Language::Chinese);
// The failures so far, a line each ("A138.001：文件…已损坏"), at most
// kFailuresInTip and then how many more: at the form's size, where the list
// is folded, the line's tooltip tells why as soon as a package fails.
inline constexpr std::size_t kFailuresInTip = 20;
std::string BatchFailuresTip(const BatchList& list, Language language = Language::Chinese);

}  // namespace changetocon::form
