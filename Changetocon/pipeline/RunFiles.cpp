#include "Changetocon/pipeline/RunFiles.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <type_traits>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace changetocon {

using Name = OutputFolder::Name;

namespace {

constexpr std::string_view kMark = ".ctc-";
constexpr std::string_view kNewSuffix = ".new";
constexpr std::string_view kKeptSuffix = ".old";
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::size_t kRandomDigits = 8;
constexpr std::size_t kLongestPid = 10;  // 2^32 - 1 has ten digits

// A list entry never has more parts or longer parts than these; one that
// does is not the writer's.
constexpr std::size_t kMostParts = 4096;
constexpr std::size_t kLongestPart = 32767;

Name Native(std::string_view ascii) { return Name(ascii.begin(), ascii.end()); }

using Unit = Name::value_type;
using UnsignedUnit = std::make_unsigned_t<Unit>;

bool IsDigit(Unit c) { return c >= '0' && c <= '9'; }
bool IsLowerHex(Unit c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }

// A decimal number as the writer prints one: digits, no leading zero.
bool IsDecimal(std::basic_string_view<Unit> text, std::size_t longest) {
  if (text.empty() || text.size() > longest) return false;
  if (text.size() > 1 && text.front() == '0') return false;
  return std::all_of(text.begin(), text.end(), IsDigit);
}

bool IsTag(std::basic_string_view<Unit> tag) {
  const std::size_t dash = tag.find(Unit('-'));
  if (dash == tag.npos || tag.size() - dash - 1 != kRandomDigits) return false;
  const auto random = tag.substr(dash + 1);
  return IsDecimal(tag.substr(0, dash), kLongestPid) && std::all_of(random.begin(), random.end(), IsLowerHex);
}

bool CutSuffix(std::basic_string_view<Unit>& text, const Name& suffix) {
  if (text.size() < suffix.size() || text.substr(text.size() - suffix.size()) != suffix) return false;
  text.remove_suffix(suffix.size());
  return true;
}

// A name's code units as bytes, little-endian, and back.
void PutUnits(std::string& out, const Name& name) {
  for (const Unit unit : name) {
    for (std::size_t i = 0; i < sizeof(Unit); ++i)
      out.push_back(static_cast<char>((static_cast<UnsignedUnit>(unit) >> (8 * i)) & 0xFF));
  }
}

Name TakeUnits(std::string_view bytes) {
  Name name;
  for (std::size_t at = 0; at + sizeof(Unit) <= bytes.size(); at += sizeof(Unit)) {
    UnsignedUnit unit = 0;
    for (std::size_t i = 0; i < sizeof(Unit); ++i)
      unit = static_cast<UnsignedUnit>(unit | (static_cast<UnsignedUnit>(static_cast<unsigned char>(bytes[at + i])) << (8 * i)));
    name.push_back(static_cast<Unit>(unit));
  }
  return name;
}

// A part that names an entry inside its folder, never the folder itself,
// its parent or a path.
bool IsPlainPart(const Name& part) {
  if (part.empty() || part == Native(".") || part == Native("..")) return false;
  for (const Unit c : part) {
    if (c == 0 || c == '/') return false;
#ifdef _WIN32
    if (c == '\\' || c == ':') return false;
#endif
  }
  return true;
}

// Reads a decimal number up to `end`; false when there is none.
bool ReadNumber(std::string_view& text, char end, std::size_t most, std::size_t& value) {
  const std::size_t stop = text.find(end);
  if (stop == 0 || stop == text.npos || stop > 6) return false;
  value = 0;
  for (std::size_t i = 0; i < stop; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<std::size_t>(text[i] - '0');
  }
  text.remove_prefix(stop + 1);
  return value <= most;
}

// The folder `path[0..count)` below `top`, never through a link; null
// when it cannot be opened. `slots` hold the folders opened on the way.
const OutputFolder* Descend(const OutputFolder& top, const std::vector<Name>& path, std::size_t count,
                            OutputFolder (&slots)[2]) {
  const OutputFolder* where = &top;
  for (std::size_t i = 0; i < count; ++i) {
    OutputFolder& next = slots[i % 2];
    if (where->OpenExisting(path[i], next) != 0) return nullptr;
    where = &next;
  }
  return where;
}

}  // namespace

std::string NewRunTag() {
  std::random_device seed;
  std::mt19937 random(seed());
#ifdef _WIN32
  const unsigned long pid = static_cast<unsigned long>(_getpid());
#else
  const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
  char text[40];
  std::snprintf(text, sizeof text, "%lu-%08x", pid, static_cast<unsigned>(random()));
  return text;
}

Name LockFileName(std::string_view tag) { return Native(kMark) + Native(tag) + Native(kLockSuffix); }

Name RunFileName(const Name& output, std::string_view tag, std::size_t sequence, RunFileKind kind) {
  // The output's name shows whose file it is; a long one is cut so that
  // the hidden name never passes the file system's limit first.
  constexpr std::size_t kShown = 40;
  std::size_t shown = std::min(output.size(), kShown);
#ifndef _WIN32
  while (shown > 0 && shown < output.size() && (static_cast<unsigned char>(output[shown]) & 0xC0) == 0x80) --shown;
#endif
  return Native(".") + output.substr(0, shown) + Native(kMark) + Native(tag) + Native("-") +
         Native(std::to_string(sequence)) + Native(kind == RunFileKind::Temporary ? kNewSuffix : kKeptSuffix);
}

std::string TagOfLockFile(const Name& name) {
  std::basic_string_view<Unit> text(name);
  const Name mark = Native(kMark);
  if (text.size() <= mark.size() || text.substr(0, mark.size()) != mark) return {};
  text.remove_prefix(mark.size());
  if (!CutSuffix(text, Native(kLockSuffix)) || !IsTag(text)) return {};
  return std::string(text.begin(), text.end());
}

bool IsRunFileOf(const Name& name, std::string_view tag) {
  std::basic_string_view<Unit> text(name);
  if (!CutSuffix(text, Native(kNewSuffix)) && !CutSuffix(text, Native(kKeptSuffix))) return false;
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[text.size() - 1 - digits])) ++digits;
  if (!IsDecimal(text.substr(text.size() - digits), 20)) return false;
  text.remove_suffix(digits);
  if (!CutSuffix(text, Native(kMark) + Native(tag) + Native("-"))) return false;
  // "." and at least one unit of the output's name.
  return text.size() >= 2 && text.front() == '.';
}

std::string RunListRecord(RunEntryKind kind, const std::vector<Name>& path) {
  // Kind, the number of parts, then each part as its length in units and
  // its units: names may hold any byte, a line break included.
  std::string record(1, static_cast<char>(kind));
  record += std::to_string(path.size()) + "|";
  for (const Name& part : path) {
    record += std::to_string(part.size()) + ":";
    PutUnits(record, part);
  }
  record += '\n';
  return record;
}

std::vector<RunListEntry> ParseRunList(std::string_view content) {
  std::vector<RunListEntry> entries;
  while (!content.empty()) {
    RunListEntry entry;
    const char kind = content.front();
    if (kind != static_cast<char>(RunEntryKind::File) && kind != static_cast<char>(RunEntryKind::Folder)) break;
    entry.kind = static_cast<RunEntryKind>(kind);
    content.remove_prefix(1);
    std::size_t parts = 0;
    if (!ReadNumber(content, '|', kMostParts, parts) || parts == 0) break;
    bool sound = true;
    for (std::size_t i = 0; i < parts && sound; ++i) {
      std::size_t units = 0;
      sound = ReadNumber(content, ':', kLongestPart, units) && content.size() >= units * sizeof(Unit);
      if (!sound) break;
      entry.path.push_back(TakeUnits(content.substr(0, units * sizeof(Unit))));
      content.remove_prefix(units * sizeof(Unit));
      sound = IsPlainPart(entry.path.back());
    }
    if (!sound || content.empty() || content.front() != '\n') break;
    content.remove_prefix(1);
    entries.push_back(std::move(entry));
  }
  return entries;
}

void SweepDeadRuns(const OutputFolder& folder, std::string_view ownTag) {
  for (const Name& name : folder.Names()) {
    const std::string tag = TagOfLockFile(name);
    if (tag.empty() || tag == ownTag) continue;
    RunLock lock;
    std::string content;
    if (folder.TakeDeadLock(name, lock, content) != 0) continue;  // alive, or not a lock file
    const std::vector<RunListEntry> entries = ParseRunList(content);
    // Files first, each only where it still has the dead run's own name.
    for (const RunListEntry& entry : entries) {
      if (entry.kind != RunEntryKind::File || !IsRunFileOf(entry.path.back(), tag)) continue;
      OutputFolder slots[2];
      const OutputFolder* where = Descend(folder, entry.path, entry.path.size() - 1, slots);
      if (where == nullptr) continue;
      const EntryKind kind = where->KindOf(entry.path.back());
      if (kind == EntryKind::File || kind == EntryKind::Link) where->Remove(entry.path.back());
    }
    // Then the folders it made, the deepest (the latest made) first, where empty.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->kind != RunEntryKind::Folder) continue;
      OutputFolder slots[2];
      const OutputFolder* where = Descend(folder, it->path, it->path.size() - 1, slots);
      if (where != nullptr && where->KindOf(it->path.back()) == EntryKind::Folder) where->RemoveFolder(it->path.back());
    }
    folder.DropLock(name, lock);
  }
}

}  // namespace changetocon
