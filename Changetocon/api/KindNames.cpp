/*
 * Maps the engine's enumerations to the fixed identifiers that reports carry, and lists the values
 * of each. Most of the mappings are switches without a default, so that the compiler can point out
 * a missing enumerator; member kinds are looked up in a shared table instead. A value with no name
 * yields an empty string, and Enumerate relies on that to find the end of an enumeration. The
 * lists are thus derived from the mappings and need no count of their own.
 */
#include "Changetocon/api/KindNames.h"

#include <type_traits>

#include "Changetocon/core/MemberKinds.h"

// Each switch below is the one table of its enumeration: a kind added to
// EngineTypes.h without its line here does not compile.
#pragma GCC diagnostic error "-Wswitch"

namespace changetocon {

namespace {

using F = ReportField;

// Every value of an enumeration numbered 0, 1, 2, ... without gaps, as
// far as `describe` gives a name: the value past the last has none.
template <typename Enum, typename Result, typename Describe>
std::vector<Result> Enumerate(Describe describe) {
  std::vector<Result> all;
  for (int value = 0;; ++value) {
    // Casting a number past the last enumerator is well defined for a scoped enumeration, whose
    // underlying type is fixed. Such a value matches no case and comes back with an empty name.
    const Enum each = static_cast<Enum>(value);
    // The first empty name ends the list, so a gap in the numbering would hide the values after
    // it. With names for 0, 1 and 2, the call for 3 stops the loop and three entries are returned.
    if (describe(each).empty()) return all;
    // Chosen at compile time: the list holds either the values themselves or their words. The
    // branch not taken is discarded, as its push_back would not fit the element type.
    if constexpr (std::is_same_v<Result, Enum>) all.push_back(each);
    else all.push_back(describe(each));
  }
}

}  // namespace

// Gives the identifier together with the fields that the kind fills; where no fields are named,
// they stay None. Fields combine as bits: CorruptGzip has GzipFault (64) and ZlibReason (128),
// together 192, and Holds tests one of them.
KindInfo DescribeKind(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::CannotOpenPackage: return {"cannot-open", F::OsError};
    case ErrorKind::ReadFailed: return {"read-failed", F::OsError};
    case ErrorKind::EmptyPackage: return {"empty-package"};
    case ErrorKind::NotGzip: return {"not-gzip", F::GzipFault};
    case ErrorKind::TruncatedGzip: return {"truncated-gzip", F::Offset};
    case ErrorKind::BadGzipChecksum: return {"bad-gzip-checksum"};
    case ErrorKind::BadGzipLength: return {"bad-gzip-length"};
    case ErrorKind::CorruptGzip: return {"corrupt-gzip", F::GzipFault | F::ZlibReason};
    case ErrorKind::ImageTooLarge: return {"image-too-large", F::Limit};
    case ErrorKind::TruncatedArchive: return {"truncated-archive", F::Offset | F::CutShort};
    case ErrorKind::NegativeMemberSize: return {"negative-member-size", F::Offset};
    case ErrorKind::BadSizeField: return {"bad-size-field", F::Offset | F::PaxSize};
    case ErrorKind::MemberTooShort: return {"member-too-short", F::Needed | F::Has};
    case ErrorKind::OutOfMemory: return {"out-of-memory"};
    case ErrorKind::OutputFailed: return {"output-failed", F::OsError};
    case ErrorKind::OutputIsPackage: return {"output-is-package"};
    case ErrorKind::Cancelled: return {"cancelled"};
    case ErrorKind::LinkInTheWay: return {"link-in-the-way"};
    case ErrorKind::Unexpected: return {"unexpected"};
    case ErrorKind::LinkTargetsTooLarge: return {"link-targets-too-large", F::Limit};
  }
  // Reached for a number outside the enumeration. The empty name is the end mark for
  // AllErrorKinds, so it must not become a placeholder such as "unknown".
  return {};
}

// Works as the overload for errors does. A field listed here is a promise to readers of the
// report, so it has to match what the code raising the warning fills in.
KindInfo DescribeKind(WarningKind kind) {
  switch (kind) {
    case WarningKind::DuplicateMember: return {"duplicate-member"};
    case WarningKind::MemberBeforeRowTable: return {"member-before-row-table"};
    case WarningKind::YarnBlockOutside: return {"yarn-block-outside", F::Offset};
    case WarningKind::YarnEntriesTruncated: return {"yarn-entries-truncated", F::Offset | F::Count};
    case WarningKind::YarnEntrySkipped: return {"yarn-entry-skipped", F::List | F::ListFull};
    case WarningKind::ControlBlockOutside: return {"control-block-outside", F::Offset | F::Count};
    case WarningKind::ControlEntriesTruncated: return {"control-entries-truncated", F::Declared | F::Count};
    case WarningKind::UnsafeMemberName: return {"unsafe-member-name"};
    case WarningKind::MemberNameRefused: return {"member-name-refused", F::NameFault | F::Other | F::Character};
    case WarningKind::MemberNotWritten: return {"member-not-written", F::OsError};
    case WarningKind::SparseMemberSkipped: return {"sparse-member-skipped"};
    case WarningKind::TrailingBytesIgnored: return {"trailing-bytes-ignored", F::Count};
    case WarningKind::TrailingGzipMemberIgnored: return {"trailing-gzip-member-ignored", F::Count};
    case WarningKind::MemberReplaced: return {"member-replaced", F::Other | F::CaseFolded};
    case WarningKind::SecondPackageSkipped: return {"second-package-skipped", F::Other};
    case WarningKind::MemberNameUnreadable: return {"member-name-unreadable", F::Offset};
    case WarningKind::LinkTargetMissing: return {"link-target-missing", F::Other};
    case WarningKind::LinkTargetNotWritten: return {"link-target-not-written", F::Other};
    case WarningKind::SymbolicLinkSkipped: return {"symbolic-link-skipped", F::Other};
    case WarningKind::MalformedPaxHeader: return {"malformed-pax-header", F::Offset};
  }
  return {};
}

std::vector<ErrorKind> AllErrorKinds() {
  // The lambda picks one overload of KindName; the bare overloaded name could not be deduced as a
  // template argument.
  return Enumerate<ErrorKind, ErrorKind>([](ErrorKind kind) { return KindName(kind); });
}

std::vector<WarningKind> AllWarningKinds() {
  return Enumerate<WarningKind, WarningKind>([](WarningKind kind) { return KindName(kind); });
}

// The member kinds' identifiers are the table's (core/MemberKinds.h).
std::string_view KindName(MemberKind kind) {
  // A search by value, so the order of the rows does not matter. This is no switch, so the
  // -Wswitch error above does not cover it: a kind without a row gives an empty name and ends
  // AllMemberKinds early.
  for (const MemberKindRow& row : kMemberKinds)
    if (row.kind == kind) return row.labelKey;
  return {};
}

std::vector<MemberKind> AllMemberKinds() {
  return Enumerate<MemberKind, MemberKind>([](MemberKind kind) { return KindName(kind); });
}

// Expects a single bit. A set such as Offset | Count is 1 + 512 = 513, matches no case and falls
// through to the empty result. The keys are in camel case, unlike the hyphenated kind names.
std::string_view FieldName(ReportField field) {
  switch (field) {
    // Listed although it gives the same as the fallback, because the switch must name each
    // enumerator to compile.
    case F::None: return {};
    case F::Offset: return "offset";
    case F::Limit: return "limit";
    case F::Needed: return "needed";
    case F::Has: return "has";
    case F::CutShort: return "cutShort";
    case F::PaxSize: return "paxSize";
    case F::GzipFault: return "gzipFault";
    case F::ZlibReason: return "zlibReason";
    case F::OsError: return "osError";
    case F::Count: return "count";
    case F::List: return "list";
    case F::ListFull: return "listFull";
    case F::Declared: return "declared";
    case F::Other: return "other";
    case F::NameFault: return "nameFault";
    case F::Character: return "character";
    case F::CaseFolded: return "caseFolded";
  }
  return {};
}

// There is no "none" here: each of these values names a real part of the archive.
std::string_view WordFor(ArchivePart part) {
  switch (part) {
    case ArchivePart::Header: return "header";
    case ArchivePart::SparseExtension: return "sparse-extension";
    case ArchivePart::MetadataRecord: return "metadata-record";
    case ArchivePart::MemberData: return "member-data";
  }
  return {};
}

std::string_view WordFor(GzipFault fault) {
  switch (fault) {
    // A word rather than an empty string, since an empty one would make Enumerate stop at this
    // value.
    case GzipFault::None: return "none";
    case GzipFault::TooShort: return "too-short";
    case GzipFault::NotGzipMagic: return "not-gzip-magic";
    case GzipFault::UnknownMethod: return "unknown-method";
    case GzipFault::ReservedFlags: return "reserved-flags";
    case GzipFault::HeaderChecksum: return "header-checksum";
    case GzipFault::DeflateData: return "deflate-data";
  }
  return {};
}

// Here too None has a word of its own, for the same reason as in GzipFault.
std::string_view WordFor(NameFault fault) {
  switch (fault) {
    case NameFault::None: return "none";
    case NameFault::ReservedCharacter: return "reserved-character";
    case NameFault::ControlCharacter: return "control-character";
    case NameFault::TrailingDotOrSpace: return "trailing-dot-or-space";
    case NameFault::DeviceName: return "device-name";
    case NameFault::ToolsOwnName: return "tools-own-name";
  }
  return {};
}

std::string_view WordFor(RecoveryKind kind) {
  switch (kind) {
    case RecoveryKind::Completed: return "completed";
    case RecoveryKind::Undone: return "undone";
  }
  return {};
}

// The header declares AllWords without a general definition, so a call for an enumeration that has
// no specialization here fails to link. A new one needs a WordFor overload, a declaration in the
// header and a specialization like these.
template <>
std::vector<std::string_view> AllWords<ArchivePart>() {
  return Enumerate<ArchivePart, std::string_view>([](ArchivePart part) { return WordFor(part); });
}
template <>
std::vector<std::string_view> AllWords<GzipFault>() {
  return Enumerate<GzipFault, std::string_view>([](GzipFault fault) { return WordFor(fault); });
}
template <>
std::vector<std::string_view> AllWords<NameFault>() {
  return Enumerate<NameFault, std::string_view>([](NameFault fault) { return WordFor(fault); });
}
template <>
std::vector<std::string_view> AllWords<RecoveryKind>() {
  return Enumerate<RecoveryKind, std::string_view>([](RecoveryKind kind) { return WordFor(kind); });
}

}  // namespace changetocon
