// The values that cross the engine's API: conversion flags and limits,
// result codes, problems, warnings, counters and member listings. Plain
// data at the bottom of the engine, so that every layer reports in the same
// terms and the front ends read them as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace changetocon {

// Conversion flags.
inline constexpr int OUT_STITCH = 1;  // convert "KNIT_DUMU_PARA.p" to ".stp"
inline constexpr int OUT_SPEED = 2;   // convert "KNIT_SPEED_PARA.p" to ".spd"
inline constexpr int kDefaultFlags = OUT_STITCH | OUT_SPEED;

// Guard against decompression bombs: a larger tar image fails the package.
inline constexpr std::uint64_t kDefaultImageLimit = std::uint64_t{1} << 30;

// Converting holds a package's known members in memory anyway, so packages
// up to this size are read whole and inflated in one call, which is several
// times faster; larger ones are streamed in a few hundred kilobytes
// whatever their size. Unpacking always streams.
inline constexpr std::uint64_t kDefaultWholeInflateLimit = std::uint64_t{256} << 20;

struct EngineOptions {
  std::uint64_t imageLimit = kDefaultImageLimit;
  // The largest package and image inflated in one call; 0: always stream.
  std::uint64_t wholeInflateLimit = kDefaultWholeInflateLimit;
  // Receives the progress lines "Start\n", "inti\n" and "can't open file\n".
  std::function<void(std::string_view)> progress;
  // Receives the bytes of the package read so far and its size (0 when not
  // known), every few hundred kilobytes and at the end: enough for a
  // progress bar, few enough to cost nothing.
  std::function<void(std::uint64_t read, std::uint64_t total)> readProgress;
  // Asked between pieces of the package and before the outputs are put in
  // place; true stops the work with ResultCode::Cancelled and nothing written.
  std::function<bool()> cancelRequested;
  // Every output reaches stable storage (fsync of the file and its folder;
  // FlushFileBuffers and a write-through move on Windows) before it is
  // placed and before success is reported.
  bool synchronous = false;
};

// The engine's result codes, kept numerically stable for scripts.
enum class ResultCode : int {
  Success = 0,
  CannotOpen = 1,  // the package file cannot be opened
  Failed = 2,      // the package is damaged, too large, or an output failed
  Cancelled = 3,   // the caller asked the work to stop; nothing was written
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
  ImageTooLarge,       // file: decompressed image exceeds the limit; offset = limit; member: the
                       // member whose declared size alone passes it, when that was the cause
  TruncatedArchive,    // member (may be empty), offset: a header or member runs past the data
  NegativeMemberSize,  // member, offset of its header: a negative base-256 size field
  BadSizeField,        // member, offset of its header: a size field (or pax size record, detail)
                       // holding something other than octal digits, spaces and zero bytes
  MemberTooShort,      // member: too short for its layout; detail says what it needs
  OutOfMemory,         // member (may be empty)
  OutputFailed,        // file: an output could not be created or written; osReason
  OutputIsPackage,     // file: an output would overwrite the package itself
  Cancelled,           // file: the caller stopped the work on this package
  LinkInTheWay,        // file: a link where unpack would create a folder or file; member: the member
};

// Built with named fields (`Problem{.kind = ..., .member = ...}`); every
// field has an initialiser, so the fields left out are empty.
struct Problem {
  ErrorKind kind = ErrorKind::CorruptGzip;
  std::string file{};       // UTF-8 path of the package or output concerned
  std::string member{};     // archive member concerned, when there is one
  std::uint64_t offset = 0;
  std::string osReason{};   // the operating system's text, when an OS call failed
  std::string detail{};     // extra facts (zlib's message, a required length)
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
  MemberNotWritten,       // member, detail: a name no file can take (".", a part too long); skipped
  SparseMemberSkipped,    // member: a GNU sparse file, not supported; stepped over, not written
  TrailingBytesIgnored,   // count: bytes after the gzip member, not all zero, not read
  TrailingGzipMemberIgnored,  // count: bytes after the gzip member that begin another one, not read
  MemberReplaced,         // member, detail: the earlier member of the same name it replaces on unpack
  SecondPackageSkipped,   // file: "ppp", not converted; detail: the package whose outputs it would replace
  MemberNameUnreadable,   // offset: the header of a member whose long name or pax path cannot be read
                          // whole (too long, or damaged pax records); skipped, no other name used
};

struct Warning {
  WarningKind kind = WarningKind::DuplicateMember;
  std::string file{};    // the package
  std::string member{};
  std::optional<std::uint32_t> row{};
  std::string detail{};
  std::uint64_t count = 0;  // the number of bytes, for the trailing-bytes kinds
  std::uint64_t offset = 0; // a header's offset in the tar image, for MemberNameUnreadable
};

// Per-package facts reported by `changetocon list` and `--verbose`.
struct ConversionCounters {
  std::uint32_t rows = 0;             // rows of the converted table, header row included
  std::uint32_t yarnRows = 0;         // data rows that received carrier slot bytes
  std::uint32_t parameterRecords = 0; // .PRM records applied to rows
  std::uint32_t controlRecords = 0;   // row records in the .dst file
  bool dstProduced = false;
  std::uint16_t patternWidth = 0;     // the converted pattern image's width and height; 0 without one
  std::uint16_t patternHeight = 0;
};

// How a member of a package is taken.
struct MemberListing {
  std::string name;
  std::uint64_t size = 0;
  std::optional<std::string> outputExtension;  // its kind's output, e.g. ".con"; none when ignored
  bool duplicate = false;                      // a second member of a stored kind
  bool beforeRowTable = false;  // a .YAR/.PRM/.CTL ahead of the .CNT: its data do not reach the rows
  bool noOutput = false;        // its kind's output is not written (a .CTL that made no .dst)
  bool sparse = false;          // a GNU sparse file: not supported, stepped over
  bool empty = false;           // a file of no bytes: takes no slot, even of a known kind
  bool unreadableName = false;  // its name cannot be read whole: `name` is empty; stepped over
  std::uint64_t headerOffset = 0;  // its header's offset in the tar image
};

}  // namespace changetocon
