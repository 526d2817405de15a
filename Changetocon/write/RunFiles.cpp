#include "Changetocon/write/RunFiles.h"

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

// A list entry never names a longer part than this; one that does is not the writer's.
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
  if (stop == 0 || stop == text.npos || stop > 9) return false;
  value = 0;
  for (std::size_t i = 0; i < stop; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<std::size_t>(text[i] - '0');
  }
  text.remove_prefix(stop + 1);
  return value <= most;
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

namespace {

void PutName(std::string& record, const Name& name) {
  record += std::to_string(name.size()) + ":";
  PutUnits(record, name);
  record += '\n';
}

// Reads "UNITS:BYTES\n" into a plain part; false when it is not one.
bool TakeName(std::string_view& content, Name& name) {
  std::size_t units = 0;
  if (!ReadNumber(content, ':', kLongestPart, units) || content.size() < units * sizeof(Unit) + 1) return false;
  name = TakeUnits(content.substr(0, units * sizeof(Unit)));
  content.remove_prefix(units * sizeof(Unit));
  if (content.front() != '\n') return false;
  content.remove_prefix(1);
  return IsPlainPart(name);
}

}  // namespace

// Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal
// joined to a temporary string.
std::string RunListHeader(const FileIdentity& lock) {
  std::string header(1, 'I');
  header += std::to_string(lock.device);
  header += ':';
  header += std::to_string(lock.inode);
  header += '\n';
  return header;
}

std::string RunListFolder(bool made, std::size_t parent, const Name& name) {
  // Names are counted, not ended: they may hold any byte, a line break included.
  std::string record(1, made ? 'D' : 'P');
  record += std::to_string(parent);
  record += '|';
  PutName(record, name);
  return record;
}

std::string RunListFile(std::size_t folder, const Name& name) {
  std::string record(1, 'F');
  record += std::to_string(folder);
  record += '|';
  PutName(record, name);
  return record;
}

RunList ParseRunList(std::string_view content) {
  RunList list;
  // "I<device>:<inode>\n"
  if (content.empty() || content.front() != 'I') return list;
  content.remove_prefix(1);
  for (std::uint64_t* field : {&list.lock.device, &list.lock.inode}) {
    const std::size_t end = content.find(field == &list.lock.device ? ':' : '\n');
    if (end == 0 || end == content.npos || end > 20) return list;
    for (const char c : content.substr(0, end)) {
      if (c < '0' || c > '9') return list;
      *field = *field * 10 + static_cast<std::uint64_t>(c - '0');
    }
    content.remove_prefix(end + 1);
  }
  list.lock.known = true;
  while (!content.empty()) {
    const char kind = content.front();
    if (kind != 'D' && kind != 'P' && kind != 'F') break;
    content.remove_prefix(1);
    // Only folders listed before: a list cannot loop.
    std::size_t folder = 0;
    Name name;
    if (!ReadNumber(content, '|', list.folders.size(), folder) || !TakeName(content, name)) break;
    if (kind == 'F') {
      list.files.push_back({folder, std::move(name)});
    } else {
      list.folders.push_back({folder, std::move(name), kind == 'D'});
    }
  }
  return list;
}

}  // namespace changetocon
