// Warnings as a person reads them: a damaged member can give the same
// warning for hundreds of its rows, and a line for each buries the rest.
// Warnings of one kind about rows of one member of one package, differing
// only in the row, are told as one group; every other warning stays a
// group of its own. The engine reports every warning as it found it (the
// JSON report and -v give them all); this is how both front ends fold
// them before they word them, each in its own words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::frontend {

struct WarningGroup {
  Warning first;                    // the group's first warning, which words the whole group
  std::vector<std::uint32_t> rows;  // its rows, each once, in the order first found; empty without a row
  std::size_t warnings = 1;         // the warnings it stands for (a row may have several)
};

// The groups in the order of their first warnings. Warnings group when
// they have a row and agree on everything else but the place within the
// row's block (offset, count, declared), which no line words: kind,
// package, member, and the kind's own facts (a yarn entry's list).
std::vector<WarningGroup> GroupWarnings(std::span<const Warning> warnings);

// A group's line names this many rows, then counts the rest ("rows 3, 5,
// 9 and 396 more"); a group of one row more names them all, since "and 1
// more" takes the room of the row itself.
inline constexpr std::size_t kRowsNamed = 3;

struct NamedRows {
  std::span<const std::uint32_t> named;  // the rows a line names
  std::size_t more = 0;                  // the rows it counts after them
};
NamedRows RowsToName(const WarningGroup& group);

}  // namespace changetocon::frontend
