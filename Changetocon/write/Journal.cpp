#include "Changetocon/write/Journal.h"

#include <type_traits>

#include "Changetocon/core/DecimalText.h"

namespace changetocon {

using Name = OutputFolder::Name;

namespace {

using Unit = Name::value_type;
using UnsignedUnit = std::make_unsigned_t<Unit>;

// A journal never names a longer part than this; one that does is not a run's.
constexpr std::size_t kLongestPart = 32767;
// Nor holds more entries than this in one set.
constexpr std::size_t kMostEntries = std::size_t{1} << 24;

// A name's code units as bytes, little-endian, and back.
void PutName(std::string& record, const Name& name) {
  record += std::to_string(name.size());
  record += ':';
  for (const Unit unit : name) {
    for (std::size_t i = 0; i < sizeof(Unit); ++i)
      record.push_back(static_cast<char>((static_cast<UnsignedUnit>(unit) >> (8 * i)) & 0xFF));
  }
  record += '\n';
}

// A part that names an entry inside its folder, never the folder itself,
// its parent or a path.
bool IsPlainPart(const Name& part) {
  if (part.empty() || part == Name{'.'} || part == Name{'.', '.'}) return false;
  for (const Unit c : part) {
    if (c == 0 || c == '/') return false;
#ifdef _WIN32
    if (c == '\\' || c == ':') return false;
#endif
  }
  return true;
}

// Reads a decimal number of at most 20 digits up to `end`.
bool ReadNumber(std::string_view& text, char end, std::uint64_t most, std::uint64_t& value) {
  const std::size_t stop = text.find(end);
  if (stop == text.npos || stop > 20) return false;
  const std::optional<std::uint64_t> number = ReadDecimal(text.substr(0, stop));
  if (!number) return false;
  value = *number;
  text.remove_prefix(stop + 1);
  return value <= most;
}

bool ReadIndex(std::string_view& text, char end, std::size_t most, std::size_t& value) {
  std::uint64_t number = 0;
  if (!ReadNumber(text, end, most, number)) return false;
  value = static_cast<std::size_t>(number);
  return true;
}

// Reads "UNITS:BYTES\n"; `plain` asks for a part that names an entry.
bool TakeName(std::string_view& content, Name& name, bool plain = true) {
  std::size_t units = 0;
  if (!ReadIndex(content, ':', kLongestPart, units) || content.size() < units * sizeof(Unit) + 1) return false;
  name.clear();
  for (std::size_t at = 0; at < units * sizeof(Unit); at += sizeof(Unit)) {
    UnsignedUnit unit = 0;
    for (std::size_t i = 0; i < sizeof(Unit); ++i)
      unit = static_cast<UnsignedUnit>(unit | (static_cast<UnsignedUnit>(static_cast<unsigned char>(content[at + i])) << (8 * i)));
    name.push_back(static_cast<Unit>(unit));
  }
  content.remove_prefix(units * sizeof(Unit));
  if (content.front() != '\n') return false;
  content.remove_prefix(1);
  return !plain || IsPlainPart(name);
}

bool TakeLine(std::string_view& content, std::string& line) {
  const std::size_t end = content.find('\n');
  if (end == content.npos || end > 256) return false;
  line.assign(content.substr(0, end));
  content.remove_prefix(end + 1);
  return true;
}

// What a tag or a host field may hold: no separator of the journal.
bool IsPlainText(std::string_view text) {
  for (const char c : text) {
    if (c == '|' || c == '\n' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

std::string JournalHeader(std::string_view tag, std::string_view host) {
  std::string record(1, 'T');
  record += tag;
  record += '|';
  if (IsPlainText(host)) record += host;
  record += '\n';
  return record;
}

std::string JournalFolder(bool made, std::size_t parent, const Name& name) {
  std::string record(1, made ? 'D' : 'P');
  record += std::to_string(parent);
  record += '|';
  PutName(record, name);
  return record;
}

std::string JournalFile(std::size_t folder, const Name& name) {
  std::string record(1, 'F');
  record += std::to_string(folder);
  record += '|';
  PutName(record, name);
  return record;
}

namespace {

// A one-line record: its mark and a number. Built by appending: GCC 12
// warns falsely (-Wrestrict) on a literal joined to a temporary string.
std::string NumberRecord(char mark, std::size_t number) {
  std::string record(1, mark);
  record += std::to_string(number);
  record += '\n';
  return record;
}

}  // namespace

std::string JournalRecordBegins(std::size_t count) { return NumberRecord('C', count); }

std::string JournalMove(std::size_t folder, const Name& temporary, const Name& target, const Name& kept,
                        std::uint64_t size, std::uint64_t inode) {
  std::string record(1, 'M');
  record += std::to_string(folder);
  record += '|';
  PutName(record, temporary);
  PutName(record, target);
  PutName(record, kept);
  record += 'S';
  record += std::to_string(size);
  record += ':';
  record += std::to_string(inode);
  record += '\n';
  return record;
}

std::string JournalRetire(std::size_t folder, const Name& target, const Name& kept) {
  std::string record(1, 'X');
  record += std::to_string(folder);
  record += '|';
  PutName(record, target);
  PutName(record, kept);
  return record;
}

std::string JournalRecordEnds() { return "E\n"; }
std::string JournalSwapped(std::size_t index) { return NumberRecord('+', index); }
std::string JournalTakingBack() { return "B\n"; }
std::string JournalSettled(std::size_t index) { return NumberRecord('-', index); }
std::string JournalPlaced() { return "K\n"; }

namespace {

// The lines after a journal's head, in the order a run writes them: the
// folders and files listed, then the set's record (C, M and X, E), then
// what became of its moves. Each step takes one line of its kind; false
// when the line does not parse, which ends the journal there.
class JournalLines {
 public:
  JournalLines(Journal& journal, std::string_view content) : journal_(journal), content_(content) {}

  void ReadAll() {
    while (!content_.empty()) {
      const char kind = content_.front();
      content_.remove_prefix(1);
      if (!Take(kind)) break;
    }
  }

 private:
  bool Take(char kind) {
    const bool inRecord = recordBegun_ && !journal_.recordComplete;
    if (!recordBegun_ && (kind == 'D' || kind == 'P' || kind == 'F')) return TakeListed(kind);
    if (!recordBegun_ && kind == 'C') return TakeRecordBegins();
    if (inRecord && (kind == 'M' || kind == 'X')) return TakeEntry(kind);
    if (inRecord && kind == 'E') return TakeRecordEnds();
    if (journal_.recordComplete && (kind == '+' || kind == '-')) return TakeSettledEntry(kind);
    if (journal_.recordComplete && (kind == 'B' || kind == 'K')) return TakeSetMark(kind);
    return false;
  }

  bool TakeListed(char kind) {
    // Only folders listed before: a list cannot loop.
    std::size_t folder = 0;
    Name name;
    if (!ReadIndex(content_, '|', journal_.folders.size(), folder) || !TakeName(content_, name)) return false;
    if (kind == 'F') {
      journal_.files.push_back({folder, std::move(name)});
    } else {
      journal_.folders.push_back({folder, std::move(name), kind == 'D'});
    }
    return true;
  }

  bool TakeRecordBegins() {
    if (!ReadIndex(content_, '\n', kMostEntries, announced_)) return false;
    recordBegun_ = true;
    return true;
  }

  bool TakeEntry(char kind) {
    Journal::Entry entry{.retire = kind == 'X'};
    if (journal_.entries.size() == announced_) return false;
    if (!ReadIndex(content_, '|', journal_.folders.size(), entry.folder)) return false;
    if (kind == 'M' && !TakeName(content_, entry.temporary, false)) return false;
    if (!entry.temporary.empty() && !IsPlainPart(entry.temporary)) return false;
    if (!TakeName(content_, entry.target) || !TakeName(content_, entry.kept, false)) return false;
    if (!entry.kept.empty() && !IsPlainPart(entry.kept)) return false;
    if (kind == 'M' && entry.temporary.empty() && !entry.kept.empty()) return false;  // an unnamed file replaces nothing
    if (entry.retire && entry.kept.empty()) return false;
    if (kind == 'M' && !TakeSizeAndInode(entry)) return false;
    journal_.entries.push_back(std::move(entry));
    return true;
  }

  // A move's "S size:inode" of the file it places.
  bool TakeSizeAndInode(Journal::Entry& entry) {
    if (content_.empty() || content_.front() != 'S') return false;
    content_.remove_prefix(1);
    return ReadNumber(content_, ':', UINT64_MAX, entry.size) && ReadNumber(content_, '\n', UINT64_MAX, entry.inode);
  }

  bool TakeRecordEnds() {
    if (content_.empty() || content_.front() != '\n' || journal_.entries.size() != announced_) return false;
    content_.remove_prefix(1);
    journal_.recordComplete = true;
    return true;
  }

  bool TakeSettledEntry(char kind) {
    std::size_t index = 0;
    if (journal_.entries.empty() || !ReadIndex(content_, '\n', journal_.entries.size() - 1, index)) return false;
    (kind == '+' ? journal_.swapped : journal_.settled).insert(index);
    return true;
  }

  bool TakeSetMark(char kind) {
    if (content_.empty() || content_.front() != '\n') return false;
    content_.remove_prefix(1);
    (kind == 'B' ? journal_.takingBack : journal_.placed) = true;
    return true;
  }

  Journal& journal_;
  std::string_view content_;
  std::size_t announced_ = 0;
  bool recordBegun_ = false;
};

}  // namespace

Journal ParseJournal(std::string_view content) {
  Journal journal;
  std::string line;
  if (content.empty() || content.front() != 'T') return journal;
  content.remove_prefix(1);
  if (!TakeLine(content, line)) return journal;
  const std::size_t bar = line.find('|');
  if (bar == line.npos) return journal;
  journal.tag = line.substr(0, bar);
  journal.host = line.substr(bar + 1);
  journal.headed = true;
  JournalLines(journal, content).ReadAll();
  return journal;
}

}  // namespace changetocon
