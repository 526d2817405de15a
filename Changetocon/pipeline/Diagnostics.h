// Result codes, errors and warnings of the engine. The engine only records
// what happened; the front ends turn these values into words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace changetocon {

// The engine's result codes, kept numerically stable for scripts.
enum class ResultCode : int {
  Success = 0,
  CannotOpen = 1,  // the package file cannot be opened
  Failed = 2,      // the package is damaged, too large, or an output failed
};

enum class ErrorKind {
  CannotOpenPackage,   // file: the package; osReason
  ReadFailed,          // file: the package; osReason
  EmptyPackage,        // file: the package holds fewer than two bytes
  NotGzip,             // file: not a gzip member (or zlib/raw deflate)
  TruncatedGzip,       // file: the gzip member ends early
  BadGzipChecksum,     // file: CRC-32 trailer does not match
  BadGzipLength,       // file: length trailer does not match
  CorruptGzip,         // file: damaged deflate data; detail from zlib
  ImageTooLarge,       // file: decompressed image exceeds the limit; offset = limit
  TruncatedArchive,    // member (may be empty), offset: a header or member runs past the data
  NegativeMemberSize,  // member, offset: size field above 31 bits
  MemberTooShort,      // member: too short for its layout; detail says what it needs
  OutOfMemory,         // member (may be empty)
  OutputFailed,        // file: an output could not be created or written; osReason
  OutputIsPackage,     // file: an output would overwrite the package itself
};

struct Problem {
  ErrorKind kind = ErrorKind::CorruptGzip;
  std::string file;       // UTF-8 path of the package or output concerned
  std::string member;     // archive member concerned, when there is one
  std::uint64_t offset = 0;
  std::string osReason;   // the operating system's text, when an OS call failed
  std::string detail;     // extra facts (zlib's message, a required length)
};

enum class WarningKind {
  DuplicateMember,        // member: a second member of a kind already stored; ignored
  MemberBeforeRowTable,   // member: a .YAR/.PRM/.CTL member came before the .CNT member
  YarnBlockOutside,       // member, row: the row's yarn block header lies outside the member
  YarnEntriesTruncated,   // member, row: entries run past the member's end
  YarnEntrySkipped,       // member, row: an entry with a bad list number or a 17th slot
  ControlBlockOutside,    // member, row: the row's control block header lies outside the member
  ControlEntriesTruncated,// member, row: entries beyond the member's end or the 106 slots
  UnsafeMemberName,       // member: absolute name or one with "..": not unpacked
  MemberNotWritten,       // member, osReason: unpack could not create this member's file
};

struct Warning {
  WarningKind kind = WarningKind::DuplicateMember;
  std::string file;    // the package
  std::string member;
  std::optional<std::uint32_t> row;
  std::string detail;
};

// Per-package facts reported by `changetocon list` and `--verbose`.
struct ConversionCounters {
  std::uint32_t rows = 0;             // rows of the converted table, header row included
  std::uint32_t yarnRows = 0;         // data rows that received carrier slot bytes
  std::uint32_t parameterRecords = 0; // .PRM records applied to rows
  std::uint32_t controlRecords = 0;   // row records in the .dst file
  bool dstProduced = false;
};

// What converters and the walk report while a package is processed.
class Diagnostics {
 public:
  void Warn(WarningKind kind, std::string member, std::optional<std::uint32_t> row = std::nullopt,
            std::string detail = {}) {
    warnings_.push_back(Warning{kind, {}, std::move(member), row, std::move(detail)});
  }
  std::vector<Warning>& warnings() { return warnings_; }
  const std::vector<Warning>& warnings() const { return warnings_; }
  ConversionCounters& counters() { return counters_; }
  const ConversionCounters& counters() const { return counters_; }

 private:
  std::vector<Warning> warnings_;
  ConversionCounters counters_;
};

// Success, or the problem that stopped the step.
class Status {
 public:
  Status() = default;
  Status(Problem problem) : problem_(std::move(problem)) {}  // NOLINT: implicit by design
  static Status Ok() { return {}; }
  bool ok() const { return !problem_.has_value(); }
  const Problem& problem() const { return *problem_; }
  Problem& problem() { return *problem_; }

 private:
  std::optional<Problem> problem_;
};

}  // namespace changetocon
