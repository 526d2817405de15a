// The values that cross the engine's API: conversion and engine options,
// result codes, problems, warnings, counters and member listings. Plain
// data at the bottom of the engine, so that every layer reports in the same
// terms and the front ends read them as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace changetocon {

// Which of the optional tables a conversion converts; the rest of a
// package's members are converted always.
struct ConvertOptions {
  bool convertStitchTable = true;  // "KNIT_DUMU_PARA.p" to ".stp"
  bool convertSpeedTable = true;   // "KNIT_SPEED_PARA.p" to ".spd"
  bool operator==(const ConvertOptions&) const = default;
};

// Guard against decompression bombs: a larger tar image fails the package.
inline constexpr std::uint64_t kDefaultImageLimit = std::uint64_t{1} << 30;

// Converting holds a package's known members in memory anyway, so packages
// up to this size are read whole and inflated in one call, which is several
// times faster; larger ones are streamed in a few hundred kilobytes
// whatever their size. Unpacking always streams.
inline constexpr std::uint64_t kDefaultWholeInflateLimit = std::uint64_t{256} << 20;

// The steps of a conversion a front end may show, each with its package.
enum class ProgressEvent {
  Started,     // the conversion begins, before the package is opened
  Opened,      // the package is open; inflating and converting follow
  CannotOpen,  // the package does not open; the report says why
};

struct EngineOptions {
  std::uint64_t imageLimit = kDefaultImageLimit;
  // The largest package and image inflated in one call; 0: always stream.
  std::uint64_t wholeInflateLimit = kDefaultWholeInflateLimit;
  // Receives the conversion's steps, for the package asked for (not the
  // "ppp" converted after it).
  std::function<void(ProgressEvent, const std::filesystem::path& package)> progress;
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
  CannotOpenPackage,   // file: the package; osError, osReason
  ReadFailed,          // file: the package; osError, osReason
  EmptyPackage,        // file: the package holds fewer than two bytes
  NotGzip,             // file: not a gzip member (or zlib/raw deflate); gzipFault says why
  TruncatedGzip,       // file: the gzip member ends early
  BadGzipChecksum,     // file: CRC-32 trailer does not match
  BadGzipLength,       // file: length trailer does not match
  CorruptGzip,         // file: damaged data; gzipFault says where, zlibReason is zlib's text
  ImageTooLarge,       // file: decompressed image exceeds `limit`; member: the member whose
                       // declared size alone passes it, when that was the cause
  TruncatedArchive,    // member (may be empty), offset, cutShort: a header or member runs past the data
  NegativeMemberSize,  // member, offset of its header: a negative base-256 size field
  BadSizeField,        // member, offset of its header: a size field (or the pax size record
                       // paxSize) holding something other than octal digits, spaces and zero bytes
  MemberTooShort,      // member: `has` bytes, too short for its layout, which needs `needed`
  OutOfMemory,         // member (may be empty)
  OutputFailed,        // file: an output could not be created or written; osError, osReason
  OutputIsPackage,     // file: an output would overwrite the package itself
  Cancelled,           // file: the caller stopped the work on this package
  LinkInTheWay,        // file: a link where unpack would create a folder or file; member: the member
  Unexpected,          // file: the package; osReason: the text of a fault of the tool itself (an
                       // exception no step turned into a kind); nothing was written
  LinkTargetsTooLarge, // file, member: the hard link whose target's bytes, read again from the
                       // package (or copied, where unpack cannot link) with those of the links
                       // before it, would pass `limit`
};

// Why gzip data was refused.
enum class GzipFault {
  None,
  TooShort,        // fewer than two bytes
  NotGzipMagic,    // the first two bytes are not gzip's
  UnknownMethod,   // a compression method other than deflate
  ReservedFlags,   // header flags that no gzip writer sets
  HeaderChecksum,  // the header's own CRC-16 does not match
  DeflateData,     // the compressed data cannot be decoded
};

// Which part of the tar image a TruncatedArchive ran out in.
enum class ArchivePart {
  Header,
  SparseExtension,  // a GNU sparse member's extension header
  MetadataRecord,   // a pax or GNU long-name record
  MemberData,
};

// Built with named fields (`Problem{.kind = ..., .member = ...}`), the kind
// always named; the fields left out are empty. Each kind fills the fields
// its comment names; front ends word them.
struct Problem {
  ErrorKind kind;
  std::string file{};       // UTF-8 path of the package or output concerned
  std::string member{};     // archive member concerned, when there is one
  std::uint64_t offset = 0; // where in the package or tar image, for the kinds that say so
  std::uint64_t limit = 0;  // ImageTooLarge: the limit passed
  std::uint64_t needed = 0; // MemberTooShort: the bytes its layout needs
  std::uint64_t has = 0;    // MemberTooShort: the bytes it has
  ArchivePart cutShort = ArchivePart::Header;  // TruncatedArchive
  std::string paxSize{};    // BadSizeField: the pax size record's value (at most 40 bytes), when it was that
  GzipFault gzipFault = GzipFault::None;  // NotGzip, CorruptGzip
  std::string zlibReason{}; // CorruptGzip in the deflate data: zlib's own text
  int osError = 0;          // the system's error number (errno; a Windows error as its errno) when an
                            // OS call failed
  std::string osReason{};   // the operating system's text for osError
};

enum class WarningKind {
  DuplicateMember,        // member: a second member of a kind already stored; ignored
  MemberBeforeRowTable,   // member: a .YAR/.PRM/.CTL member came before the .CNT member
  YarnBlockOutside,       // member, row, offset: the row's yarn block header lies outside the member
  YarnEntriesTruncated,   // member, row, offset of the block, count of its whole entries: entries
                          // run past the member's end
  YarnEntrySkipped,       // member, row, list: an entry whose list number names no list, or
                          // (listFull) a 17th slot of its list
  ControlBlockOutside,    // member, row, offset of the block, count: the member's size: the row's
                          // control block header lies outside the member
  ControlEntriesTruncated,// member, row, declared, count taken: entries beyond the member's end or
                          // the 106 slots
  UnsafeMemberName,       // member: absolute name or one with "..": not unpacked
  MemberNameRefused,      // member, nameFault, other: the part of the name refused, character: the
                          // character refused (ReservedCharacter, ControlCharacter): a name some
                          // volume (FAT, exFAT, NTFS, Windows) refuses; not unpacked on any
  MemberNotWritten,       // member: a name no file can take (".", a part too long: osError,
                          // osReason when the system refused it); skipped. On Windows, osError
                          // EILSEQ and count the ANSI code page: a name neither UTF-8 nor text there
  SparseMemberSkipped,    // member: a GNU sparse file, not supported; stepped over, not written
  TrailingBytesIgnored,   // count: bytes after the gzip member, not all zero, not read
  TrailingGzipMemberIgnored,  // count: bytes after the gzip member that begin another one, not read
  MemberReplaced,         // member: replaced on unpack by `other`, the later member of the same
                          // name (empty: by the tar copy); caseFolded: the names differ in case,
                          // one name in a folder that does not tell case apart
  SecondPackageSkipped,   // file: "ppp", not converted; other: the package whose outputs it would replace
  MemberNameUnreadable,   // offset: the header of a member whose long name or pax path cannot be read
                          // whole (too long, damaged pax records, a zero byte in it); skipped, no
                          // other name used
  LinkTargetMissing,      // member: a hard link; other: its target, which names no earlier file of
                          // the archive (a later one, itself, a folder, nothing; empty: the target's
                          // name cannot be read whole); skipped
  LinkTargetNotWritten,   // member: a hard link; other: its target, a file unpack did not write
                          // (its name refused or unsafe); skipped
  SymbolicLinkSkipped,    // member: a symbolic link; other: its target; never created, skipped
  MalformedPaxHeader,     // offset: a pax extended header whose records do not parse and that holds
                          // no path record; the records that did not parse are ignored
};

// Why a part of a member's name is one that some volume refuses.
enum class NameFault {
  None,
  ReservedCharacter,   // one of < > : " | ? *
  ControlCharacter,    // a byte from 0x01 to 0x1F
  TrailingDotOrSpace,  // the part ends in '.' or ' ', which Windows drops
  DeviceName,          // CON, PRN, AUX, NUL, COM1-9, LPT1-9 (and COM¹²³, LPT¹²³), any case, any extension
  ToolsOwnName,        // the shape of the writer's own temporaries, kept files and lock files
                       // (".x.ctc-PID-RANDOM-N.new", ".ctc-PID-RANDOM.lock"), which no package may plant
};

// Each kind fills the fields its comment names.
struct Warning {
  WarningKind kind;
  std::string file{};    // the package
  std::string member{};
  std::optional<std::uint32_t> row{};
  std::uint64_t count = 0;  // bytes for the trailing-bytes kinds; see the kinds above
  std::uint64_t offset = 0; // a header's offset in the tar image, or a block's in its member
  std::uint32_t list = 0;     // YarnEntrySkipped: the entry's list number
  bool listFull = false;      // YarnEntrySkipped: the list already holds its 16 slots
  std::uint32_t declared = 0; // ControlEntriesTruncated: the entries the block declares
  std::string other{};        // MemberReplaced, SecondPackageSkipped, MemberNameRefused: see there
  NameFault nameFault = NameFault::None;  // MemberNameRefused
  std::uint32_t character = 0;            // MemberNameRefused: the code point refused
  bool caseFolded = false;                // MemberReplaced: see there
  int osError = 0;            // MemberNotWritten: the system's error number, when it refused
  std::string osReason{};     // its text
};

// A set of outputs that a run killed while placing it left behind in a
// folder, settled by the next run writing into that folder before it
// writes anything: its set completed when the dead run had recorded all of
// its moves, undone (the earlier files kept, its temporaries removed) when
// it had not.
enum class RecoveryKind {
  Completed,  // the dead run's set was put in place whole
  Undone,     // the dead run's set was taken back; what stood there before stays
};

struct RecoveredSet {
  std::string folder;          // UTF-8 path of the folder
  RecoveryKind kind = RecoveryKind::Undone;
  std::uint64_t files = 0;     // outputs completed, or files of the dead run removed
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

// What a link entry of the archive is.
enum class LinkKind {
  None,      // a file
  Hard,      // a second name for an earlier file: it has that file's contents
  Symbolic,  // a path to another name, without contents of its own
};

// The kinds of member a conversion takes, each into a slot and an output of
// its own; how each is recognised and what it makes is the table of
// core/MemberKinds.h. The numbers are fixed: slots are addressed by them, and
// the C interface gives them.
enum class MemberKind {
  RowTable = 0,       // ".CNT" -> ".con"
  PatternImage = 1,   // ".PAT" -> ".dat"
  YarnCarriers = 2,   // ".YAR" -> ".yar"
  RowParameters = 3,  // ".PRM" -> ".prm"
  Settings = 4,       // ".SET" -> ".set"
  ControlTable = 5,   // ".CTL" -> ".dst"
  Ppp = 6,            // ".ppp" -> ".ppp"
  StitchTable = 7,    // "KNIT_DUMU_PARA.p" -> ".stp"
  SpeedTable = 8,     // "KNIT_SPEED_PARA.p" -> ".spd"
};
inline constexpr std::size_t kMemberKindCount = 9;

// How a member of a package is taken.
struct MemberListing {
  std::string name;
  std::uint64_t size = 0;
  std::optional<std::string> outputExtension;  // its kind's output, e.g. ".con"; none when ignored
  std::optional<MemberKind> kind{};            // its kind; none when ignored (with outputExtension)
  bool duplicate = false;                      // a second member of a stored kind
  bool beforeRowTable = false;  // a .YAR/.PRM/.CTL ahead of the .CNT: its data do not reach the rows
  bool noOutput = false;        // its kind's output is not written (a .CTL that made no .dst)
  bool sparse = false;          // a GNU sparse file: not supported, stepped over
  bool empty = false;           // a file of no bytes: takes no slot, even of a known kind
  bool unreadableName = false;  // its name cannot be read whole: `name` is empty; stepped over
  std::uint64_t headerOffset = 0;  // its header's offset in the tar image
  LinkKind link = LinkKind::None;  // a link entry, whose target is `linkTarget`; a hard link that
                                   // resolved is taken as a file of its target's size and contents
  std::string linkTarget{};
  bool linkUnresolved = false;     // a hard link whose target is no earlier file: skipped
};

}  // namespace changetocon
