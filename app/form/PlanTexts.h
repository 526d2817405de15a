// The window's words for what a conversion is about to do to its output
// folder (the engine's OutputPreview): the one-line summary that fits the
// form's own size, the whole plan as text, and the work pane's rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Changetocon/api/OutputPreview.h"
#include "FormView.h"

namespace changetocon::form {

struct PlanTexts {
  std::string line;  // "将写出 9 个文件，替换 3 个（只读 1 个，转换将失败）"
  std::string text;  // where they go, then a line per file
  bool blocked = false;
  WorkPane pane;
};

// The plan of one package.
PlanTexts DescribePlan(const OutputPreview& preview, Language language = Language::Chinese);
// The plan of a batch, from each package's existing files: how many are
// replaced or removed, and in which folders.
PlanTexts DescribeBatchPlan(const std::vector<OutputPreview>& previews, Language language = Language::Chinese);

// A file's size as a technician reads it: "512 字节", "12.3 KB", "4.0 MB".
std::string SizeText(std::uint64_t bytes, Language language = Language::Chinese);
// Seconds since 1970 in the local time zone: "2027-01-02 15:04".
std::string LocalTimeText(std::int64_t seconds);

}  // namespace changetocon::form
