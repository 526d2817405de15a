/*
 * Builds the names of a run's lock file, temporaries and kept files, and reads them back strictly
 * enough that a near miss is refused. Builders and parsers share the same marks and suffixes, so a
 * change to one side must be matched on the other. Parsing works inwards from the end of the name,
 * because the output's own name at the front may hold anything, even the mark.
 */
#include "Changetocon/write/RunFiles.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <type_traits>

#include "Changetocon/core/DecimalText.h"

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

// Copies unit by unit without converting any encoding, so it is right only for ASCII such as the
// marks and tags.
Name Native(std::string_view ascii) { return Name(ascii.begin(), ascii.end()); }

using Unit = Name::value_type;

bool IsDigit(Unit c) { return c >= '0' && c <= '9'; }
bool IsLowerHex(Unit c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }

// A decimal number as the writer prints one: digits, no leading zero.
bool IsDecimal(std::basic_string_view<Unit> text, std::size_t longest) {
  if (text.size() > longest) return false;
  if (text.size() > 1 && text.front() == '0') return false;
  return ReadDecimal(text).has_value();
}

// "123-0a1b2c3d" passes: the dash is at 3 and 12 - 3 - 1 leaves eight digits. Upper-case hex
// fails.
bool IsTag(std::basic_string_view<Unit> tag) {
  const std::size_t dash = tag.find(Unit('-'));
  if (dash == tag.npos || tag.size() - dash - 1 != kRandomDigits) return false;
  const auto random = tag.substr(dash + 1);
  return IsDecimal(tag.substr(0, dash), kLongestPid) && std::all_of(random.begin(), random.end(), IsLowerHex);
}

// `text` is changed only on success, so a caller can try another suffix after a failure.
bool CutSuffix(std::basic_string_view<Unit>& text, const Name& suffix) {
  if (text.size() < suffix.size() || text.substr(text.size() - suffix.size()) != suffix) return false;
  text.remove_suffix(suffix.size());
  return true;
}

}  // namespace

std::string NewRunTag() {
  // Seeded once per thread: a batch starts a run per package.
  thread_local std::mt19937 random(std::random_device{}());
#ifdef _WIN32
  const unsigned long pid = static_cast<unsigned long>(_getpid());
#else
  const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
  char text[40];
  // The zero padding keeps the random part at eight digits, the exact count IsTag demands.
  std::snprintf(text, sizeof text, "%lu-%08x", pid, static_cast<unsigned>(random()));
  return text;
}

Name LockFileName(std::string_view tag) { return Native(kMark) + Native(tag) + Native(kLockSuffix); }

Name RunFileName(const Name& output, std::string_view tag, std::size_t sequence, RunFileKind kind) {
  // The output's name shows whose file it is; a long one is cut so that
  // the hidden name never passes the file system's limit first.
  constexpr std::size_t kShown = 40;
  // The loop below steps back from UTF-8 continuation bytes: a two-byte character at bytes 39 and
  // 40 lowers the cut from 40 to 39.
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
  // Counting stops at the dash before the sequence number, so digits ending the tag are not taken
  // in.
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[text.size() - 1 - digits])) ++digits;
  // Twenty digits are enough for the largest 64-bit sequence number.
  if (!IsDecimal(text.substr(text.size() - digits), 20)) return false;
  text.remove_suffix(digits);
  if (!CutSuffix(text, Native(kMark) + Native(tag) + Native("-"))) return false;
  // "." and at least one unit of the output's name.
  return text.size() >= 2 && text.front() == '.';
}

std::string TagOfRunFile(const Name& name) {
  if (std::string tag = TagOfLockFile(name); !tag.empty()) return tag;
  // ".OUTPUT.ctc-TAG-N.new" or ".old": the tag lies between the last mark
  // and the sequence number.
  const Name mark = Native(kMark);
  // The last mark is the run's own, since an output's name may contain an earlier one.
  const std::size_t at = name.rfind(mark);
  if (at == Name::npos || at < 2 || name.front() != '.') return {};
  std::basic_string_view<Unit> rest(name);
  rest.remove_prefix(at + mark.size());
  // The tag has a dash itself, so the last one is sought: "12-0a1b2c3d-7.new" yields
  // "12-0a1b2c3d".
  const std::size_t dash = rest.rfind(Unit('-'));
  if (dash == rest.npos) return {};
  std::string tag(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(dash));
  // The tag is checked in native units, so a wider character cannot pass by being narrowed into a
  // digit.
  if (!IsTag(rest.substr(0, dash)) || !IsRunFileOf(name, tag)) return {};
  return tag;
}

}  // namespace changetocon
