#include "WarningGroups.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace changetocon::frontend {

namespace {

// What warnings of one group share: every field a line may word, the row
// and the place within the row's block left out.
using GroupKey = std::tuple<WarningKind, std::string, std::string, std::uint32_t, bool, std::string, NameFault,
                            std::uint32_t, bool, int, std::string>;

GroupKey KeyOf(const Warning& w) {
  return {w.kind,      w.file,      w.member,     w.list,    w.listFull, w.other,
          w.nameFault, w.character, w.caseFolded, w.osError, w.osReason};
}

}  // namespace

std::vector<WarningGroup> GroupWarnings(std::span<const Warning> warnings) {
  std::vector<WarningGroup> groups;
  std::map<GroupKey, std::size_t> groupOf;                 // a key's group, for warnings with a row
  std::set<std::pair<std::size_t, std::uint32_t>> rowsSeen;  // (group, row)
  for (const Warning& warning : warnings) {
    if (!warning.row) {
      groups.push_back(WarningGroup{.first = warning});
      continue;
    }
    const auto [found, added] = groupOf.try_emplace(KeyOf(warning), groups.size());
    if (added) {
      groups.push_back(WarningGroup{.first = warning, .rows = {*warning.row}});
      rowsSeen.emplace(found->second, *warning.row);
      continue;
    }
    WarningGroup& group = groups[found->second];
    ++group.warnings;
    if (rowsSeen.emplace(found->second, *warning.row).second) group.rows.push_back(*warning.row);
  }
  return groups;
}

NamedRows RowsToName(const WarningGroup& group) {
  const std::span<const std::uint32_t> rows = group.rows;
  if (rows.size() <= kRowsNamed + 1) return {.named = rows};
  return {.named = rows.first(kRowsNamed), .more = rows.size() - kRowsNamed};
}

}  // namespace changetocon::frontend
