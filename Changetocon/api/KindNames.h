// Identifiers for the engine's kinds, for reports that a program reads:
// "truncated-archive" rather than a sentence, the same in every language
// and never renamed once released. The numbers are the enumerators' own
// values. Each kind also says which of its problem's or warning's fields
// it fills, so that a report carries exactly those, as numbers and words.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Changetocon/core/EngineTypes.h"

namespace changetocon {

// The fields of a Problem or a Warning beyond its kind, file and member (and
// a warning's row), one bit each.
enum class ReportField : std::uint32_t {
  None = 0,
  Offset = 1u << 0,      // offset
  Limit = 1u << 1,       // limit
  Needed = 1u << 2,      // needed
  Has = 1u << 3,         // has
  CutShort = 1u << 4,    // cutShort, an ArchivePart
  PaxSize = 1u << 5,     // paxSize, text; empty when the size field itself was at fault
  GzipFault = 1u << 6,   // gzipFault, a GzipFault
  ZlibReason = 1u << 7,  // zlibReason, zlib's text; empty when zlib gave none
  OsError = 1u << 8,     // osError, the system's error number; 0 when no call failed
  Count = 1u << 9,       // count
  List = 1u << 10,       // list
  ListFull = 1u << 11,   // listFull
  Declared = 1u << 12,   // declared
  Other = 1u << 13,      // other, a name or a path
  NameFault = 1u << 14,  // nameFault, a NameFault
  Character = 1u << 15,  // character, a code point
  CaseFolded = 1u << 16, // caseFolded
};
inline constexpr int kReportFieldCount = 17;

constexpr ReportField operator|(ReportField a, ReportField b) {
  return static_cast<ReportField>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool Holds(ReportField set, ReportField field) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(field)) != 0;
}

// A kind's identifier and the fields it fills.
struct KindInfo {
  std::string_view name;  // lower-case words joined by '-'
  ReportField fields = ReportField::None;
};

KindInfo DescribeKind(ErrorKind kind);
KindInfo DescribeKind(WarningKind kind);
inline std::string_view KindName(ErrorKind kind) { return DescribeKind(kind).name; }
inline std::string_view KindName(WarningKind kind) { return DescribeKind(kind).name; }

// Every kind, in the order of its number (0, 1, 2, ...).
std::vector<ErrorKind> AllErrorKinds();
std::vector<WarningKind> AllWarningKinds();

// A member kind's identifier, as the JSON report's members give it: "row
// table", words joined by spaces (so released), never renamed; empty for a
// number that names no kind. A front end words a kind by it.
std::string_view KindName(MemberKind kind);
// Every member kind, in the order of its number.
std::vector<MemberKind> AllMemberKinds();

// A field's key in a report ("offset", "cutShort"): the Problem's or the
// Warning's member of that name. Empty for None or a set of several.
std::string_view FieldName(ReportField field);

// The values of the enumerated fields as words ("member-data",
// "deflate-data", "device-name"; RecoveryKind: "completed", "undone").
// GzipFault::None and NameFault::None give "none".
std::string_view WordFor(ArchivePart part);
std::string_view WordFor(GzipFault fault);
std::string_view WordFor(NameFault fault);
std::string_view WordFor(RecoveryKind kind);
// Every word of one of those enumerations, in the order of its values:
// AllWords<ArchivePart>().
template <typename Enum>
std::vector<std::string_view> AllWords();
template <> std::vector<std::string_view> AllWords<ArchivePart>();
template <> std::vector<std::string_view> AllWords<GzipFault>();
template <> std::vector<std::string_view> AllWords<NameFault>();
template <> std::vector<std::string_view> AllWords<RecoveryKind>();

// The symbolic name of an errno value ("ENOENT"), as this system's
// <cerrno> defines it; empty for a number it has no name for. The numbers
// differ between systems (ENOTEMPTY is 39 on Linux, 41 on Windows); the
// names do not. Windows errors reach reports already turned into errno.
std::string_view ErrnoName(int error);

}  // namespace changetocon
