/*
 * Words the sentences a user reads: errors, warnings, refusals and progress lines. DescribeProblem
 * and DescribeWarning switch on the kind and fill in the fields that go with it; the JSON report
 * puts the same sentences under "message". Single and grouped warnings share DescribeWarningAt and
 * differ only in the text that names their rows. The functions return text and print nothing. The
 * switches have no default case, so a compiler can point out an enumerator that was added and not
 * worded, and the return after each switch covers a value outside the enumeration.
 */
#include "Messages.h"

#include <cerrno>

#include "Changetocon/api/KindNames.h"
#include "Escape.h"
#include "frontend/WarningGroups.h"

namespace changetocon::cli {

namespace {

// A name inside a sentence, quoted as the names standing alone are (Escape.h).
std::string Quoted(const std::string& text) { return QuoteNameAlways(text); }

// Without a reason the text stays as it is, with no dangling colon: "read error", or "read error:
// " and the system's words.
std::string WithOs(std::string text, const std::string& osReason) {
  if (!osReason.empty()) text += ": " + osReason;
  return text;
}

// Starts with its own space so that it can follow a member's name directly, and is empty when the
// warning has no row.
std::string AtRow(const Warning& warning) {
  return warning.row ? " row " + std::to_string(*warning.row) : std::string();
}

// " rows 3, 5 and 9", " rows 3, 5, 9 and 396 more": the rows of a group
// as RowsToName gives them.
std::string AtRows(const frontend::WarningGroup& group) {
  // One row or none reads as a single warning does, " row 7" or nothing, so the plural below is
  // kept for two rows and up.
  if (group.rows.size() <= 1) return AtRow(group.first);
  const frontend::NamedRows rows = frontend::RowsToName(group);
  std::string text = " rows";
  for (std::size_t i = 0; i < rows.named.size(); ++i) {
    // " and " goes before the last named row only when no remainder follows. For 3, 5 and 9 with
    // `more` 0 the separators are " ", ", " and " and "; with `more` 396 the last one stays ", ",
    // because the remainder brings its own " and ".
    const bool last = i + 1 == rows.named.size() && rows.more == 0;
    text += i == 0 ? " " : last ? " and " : ", ";
    text += std::to_string(rows.named[i]);
  }
  if (rows.more > 0) text += " and " + std::to_string(rows.more) + " more";
  return text;
}

// Why a member's name is one that some volume refuses; `part` is the
// part of the name at fault.
std::string RefusedNameText(const Warning& w) {
  const std::string part = Quoted(w.other);
  switch (w.nameFault) {
    case NameFault::ReservedCharacter:
      // The stored character is narrowed to a single byte and quoted alone; `part` is not used for
      // this fault.
      return "its name holds " + Quoted(std::string(1, static_cast<char>(w.character))) +
             ", which FAT, exFAT and Windows refuse in names";
    case NameFault::ControlCharacter:
      // "\xNN" as the member's name on the same line spells it.
      return "its name holds the control character " + EscapeName(std::string(1, static_cast<char>(w.character))) +
             ", which FAT, exFAT and Windows refuse in names";
    case NameFault::TrailingDotOrSpace:
      // The test for an empty part comes first because back() on an empty string is undefined. A
      // part "notes." is said to end in a dot, "notes " in a space.
      return part + " ends in " + (!w.other.empty() && w.other.back() == ' ' ? "a space" : "a dot") +
             ", which Windows drops from names";
    case NameFault::DeviceName:
      return part + " is a device name on Windows";
    case NameFault::ToolsOwnName:
      return part + " has the form of changetocon's own temporary and lock files";
    case NameFault::None:
      break;
  }
  return "not a file name";
}

// Empty text gives nothing at all, so a caller can append the result without a test: "bad" becomes
// " (bad)", and "" stays "".
std::string InBrackets(const std::string& text) { return text.empty() ? text : " (" + text + ")"; }

// Why gzip data was refused, in zlib's and gzip's terms.
std::string GzipFaultText(const Problem& p) {
  // No fault gives empty text, and the two callers rely on it differently: NotGzip then drops its
  // brackets, while CorruptGzip tests for None first and puts general words in.
  switch (p.gzipFault) {
    case GzipFault::None:
      return {};
    case GzipFault::TooShort:
      return "too short to be gzip";
    case GzipFault::NotGzipMagic:
      return "incorrect header check";
    case GzipFault::UnknownMethod:
      return "unknown compression method";
    case GzipFault::ReservedFlags:
      return "unknown header flags set";
    case GzipFault::HeaderChecksum:
      return "header crc mismatch";
    case GzipFault::DeflateData:
      // zlib's own reason is preferred; the fixed words stand in when it gave none.
      return p.zlibReason.empty() ? "damaged deflate data" : p.zlibReason;
  }
  return {};
}

std::string PartCutShort(ArchivePart part) {
  switch (part) {
    case ArchivePart::Header:
      return "header cut short";
    case ArchivePart::SparseExtension:
      return "sparse member's extension header cut short";
    case ArchivePart::MetadataRecord:
      return "metadata record cut short";
    case ArchivePart::MemberData:
      return "member data cut short";
  }
  return "cut short";
}

}  // namespace

// Sentences about the package as a whole, such as "cannot open", do not name it, so whoever shows
// them has to; the JSON entry has it under "file". The osReason is appended only for kinds that
// come from a system call or an unexpected fault.
std::string DescribeProblem(const Problem& p) {
  switch (p.kind) {
    case ErrorKind::CannotOpenPackage:
      return WithOs("cannot open", p.osReason);
    case ErrorKind::ReadFailed:
      return WithOs("read error", p.osReason);
    case ErrorKind::EmptyPackage:
      return "not a package -- the file is empty";
    case ErrorKind::NotGzip:
      return "not a package -- not in gzip format" + InBrackets(GzipFaultText(p));
    case ErrorKind::TruncatedGzip:
      // Here `offset` is told as an amount, the bytes after which the data ends; in the archive
      // errors below it is a position.
      return "corrupted -- gzip data ends early, after " + std::to_string(p.offset) + " bytes";
    case ErrorKind::BadGzipChecksum:
      return "corrupted -- crc32 mismatch";
    case ErrorKind::BadGzipLength:
      return "corrupted -- length mismatch";
    case ErrorKind::CorruptGzip:
      // The test for None keeps the sentence from ending right after the dashes, since
      // GzipFaultText gives nothing for it.
      return "corrupted -- " + (p.gzipFault == GzipFault::None ? std::string("damaged gzip data") : GzipFaultText(p));
    case ErrorKind::ImageTooLarge:
      // The member is named only when its declared size alone passes the limit. A limit of 1 reads
      // "1 byte", other values "bytes".
      return "archive is larger than the limit of " + std::to_string(p.limit) + (p.limit == 1 ? " byte" : " bytes") +
             (p.member.empty() ? "" : ": member " + Quoted(p.member) + " alone declares more") +
             " (see --image-limit)";
    case ErrorKind::TruncatedArchive:
      // The member clause drops out when the cut comes before a member is known: a header cut at
      // 512 gives "corrupted archive -- header cut short at offset 512".
      return "corrupted archive -- " + PartCutShort(p.cutShort) +
             (p.member.empty() ? "" : " in member " + Quoted(p.member)) + " at offset " +
             std::to_string(p.offset);
    case ErrorKind::NegativeMemberSize:
      return "corrupted archive -- member " + Quoted(p.member) + " has a negative size at offset " +
             std::to_string(p.offset);
    case ErrorKind::BadSizeField:
      // The pax record is quoted only when there is one; otherwise the sentence speaks of the size
      // without saying where it was written.
      return "corrupted archive -- member " + Quoted(p.member) + " has a size that is not a number" +
             (p.paxSize.empty() ? "" : " (pax size record \"" + p.paxSize + "\")") + " at offset " +
             std::to_string(p.offset);
    case ErrorKind::MemberTooShort:
      return "member " + Quoted(p.member) + " is too short: needs at least " + std::to_string(p.needed) +
             " bytes, has " + std::to_string(p.has);
    case ErrorKind::OutOfMemory:
      return "out of memory" + (p.member.empty() ? "" : " converting " + Quoted(p.member));
    case ErrorKind::OutputFailed:
      // `file` is the output that failed and `member` the one it was made from, left out when the
      // failure belongs to no single member.
      return WithOs("cannot write " + QuoteName(p.file) + (p.member.empty() ? "" : " for member " + Quoted(p.member)), p.osReason);
    case ErrorKind::OutputIsPackage:
      return "refusing to write " + QuoteName(p.file) + ": it is the package itself";
    case ErrorKind::Cancelled:
      return "cancelled; nothing written";
    case ErrorKind::LinkTargetsTooLarge:
      return "hard link " + Quoted(p.member) + ": reading or copying the targets of the links would pass the limit of " +
             std::to_string(p.limit) + (p.limit == 1 ? " byte" : " bytes") + " (see --image-limit)";
    case ErrorKind::LinkInTheWay:
      return "cannot unpack member " + Quoted(p.member) + ": " + QuoteName(p.file) +
             " is a link; unpack never writes through links";
    case ErrorKind::Unexpected:
      return WithOs("unexpected fault of changetocon; nothing written", p.osReason);
  }
  return "failed";
}

namespace {

// The warning's sentence, `at` saying which rows it concerns.
std::string DescribeWarningAt(const Warning& w, const std::string& at) {
  // Quoted once for all the cases, also for those that do not name a member. `at` follows the name
  // directly, so it must be empty or start with a space.
  const std::string member = Quoted(w.member);
  switch (w.kind) {
    case WarningKind::DuplicateMember:
      return "warning: member " + member + " is a second member of a kind already taken; ignored";
    case WarningKind::MemberBeforeRowTable:
      return "warning: member " + member +
             " comes before the row table (.CNT); its data does not reach the .con rows";
    case WarningKind::YarnBlockOutside:
      return "warning: " + member + at + ": yarn block lies outside the member; no carriers";
    case WarningKind::YarnEntriesTruncated:
      return "warning: " + member + at + ": yarn entries run past the member's end; not read";
    case WarningKind::YarnEntrySkipped:
      // `list` is told in one of two ways: with list 3, a full list reads "list 3 already holds 16
      // slots", and otherwise the number itself is the reason, "list number 3".
      return "warning: " + member + at + ": yarn entry skipped (" +
             (w.listFull ? "list " + std::to_string(w.list) + " already holds 16 slots"
                         : "list number " + std::to_string(w.list)) +
             ")";
    case WarningKind::ControlBlockOutside:
      return "warning: " + member + at + ": control block lies outside the member; no control entries";
    case WarningKind::ControlEntriesTruncated:
      return "warning: " + member + at + ": control entries beyond the member or the 106 slots; not read";
    case WarningKind::UnsafeMemberName:
      return "warning: member " + member + " would be written outside the directory; skipped";
    case WarningKind::MemberNameRefused:
      return "warning: member " + member + " skipped: " + RefusedNameText(w);
    case WarningKind::MemberNotWritten:
      // For this one error `count` carries the number of the system's code page and not an amount.
      // When it is 0, or the error is another, the system's reason is given instead, or "not a
      // file name" if that is empty too.
      if (w.osError == EILSEQ && w.count != 0)
        return "warning: member " + member + " skipped: its name is neither UTF-8 nor text in this system's code page " +
               std::to_string(w.count);
      return "warning: member " + member + " could not be written: " +
             (w.osReason.empty() ? std::string("not a file name") : w.osReason) + "; skipped";
    case WarningKind::SparseMemberSkipped:
      return "warning: member " + member + " is a sparse file, which is not supported; skipped";
    case WarningKind::TrailingBytesIgnored:
      return "warning: " + std::to_string(w.count) + " bytes after the gzip data ignored";
    case WarningKind::TrailingGzipMemberIgnored:
      return "warning: " + std::to_string(w.count) +
             " bytes after the gzip data ignored; they begin another gzip member";
    case WarningKind::MemberReplaced:
      // An empty `other` means that the copy of the archive took the name, and no later member
      // did. In both forms `caseFolded` adds that the names clash only because the folder ignores
      // case; without it, "of the same name" is said for a member alone.
      return w.other.empty() ? "warning: member " + member + " is replaced by the copy of the archive, " + Quoted("KnitCA1.tar") +
                                   (w.caseFolded ? ", the same name in a folder that does not tell case apart" : "")
                             : "warning: member " + member + " is replaced by the later member " + Quoted(w.other) +
                                   (w.caseFolded ? ", the same name in a folder that does not tell case apart"
                                                 : " of the same name");
    case WarningKind::SecondPackageSkipped:
      return "warning: not converted: its outputs would replace those just written for " + QuoteName(w.other);
    case WarningKind::MemberNameUnreadable:
      return "warning: the member whose header is at offset " + std::to_string(w.offset) +
             " has a name that cannot be read whole; skipped";
    case WarningKind::LinkTargetMissing:
      // An empty `other` means that the target's name could not be read, which is a different
      // reason from a readable name that matches no earlier file.
      return "warning: member " + member + " is a hard link to " +
             (w.other.empty() ? std::string("a name that cannot be read whole") : Quoted(w.other) + ", which is no earlier file of the archive") +
             "; skipped";
    case WarningKind::LinkTargetNotWritten:
      return "warning: member " + member + " is a hard link to " + Quoted(w.other) + ", which was not unpacked; skipped";
    case WarningKind::SymbolicLinkSkipped:
      return "warning: member " + member + " is a symbolic link to " + Quoted(w.other) +
             ", which is never created; skipped";
    case WarningKind::MalformedPaxHeader:
      return "warning: malformed pax extended header at offset " + std::to_string(w.offset) +
             "; what cannot be read of it is ignored";
  }
  return "warning";
}

}  // namespace

std::string DescribeWarning(const Warning& warning) { return DescribeWarningAt(warning, AtRow(warning)); }

// Only the rows come from the whole group; every other field is read from its first warning, so a
// group must hold warnings whose sentences differ in nothing but the row.
std::string DescribeWarningGroup(const frontend::WarningGroup& group) { return DescribeWarningAt(group.first, AtRows(group)); }

// Here and in the functions below, names are put in exactly as passed, unlike in DescribeProblem,
// which quotes them itself; quoting or escaping is left to the caller.
std::string NeedsOutputFolder(const std::string& package) {
  return package + " is not a regular file, so it has no folder to write beside; give -o DIR";
}

std::string NeedsOutputFolderOutsideSystem(const std::string& package) {
  return package + " is in a system folder, which is no place for outputs; give -o DIR";
}

std::string StandardInputNeedsOutputFolder() {
  return "- (the standard input) has no folder to write beside; give -o DIR (the outputs are named stdin.con, ...)";
}

std::string StandardInputGivenTwice() { return "- (the standard input) can be read only once; give it once"; }

std::string StandardInputIsATerminal() {
  return "- (the standard input) is a terminal; redirect a package into it (- < abc.001) or pipe one in";
}

std::string NotAFolder(const std::string& folder) { return "-o " + folder + ": not a folder"; }

std::string CannotCreateFolder(const std::string& osReason) { return WithOs("cannot create the folder", osReason); }

// Says "stopped" and makes no claim about files, where DescribeProblem's sentence for an
// unexpected fault says that nothing was written.
std::string UnexpectedFault(const std::string& reason) {
  return WithOs("unexpected fault of changetocon; stopped", reason);
}

// A refusal, worded for use before either package has written; ReplacesOutputsOf is the wording
// for when the later one goes ahead.
std::string SameOutputsRefused(const std::string& earlier, const std::string& later) {
  return earlier + " and " + later + " would write the same files; nothing written (convert them into different folders)";
}

// Carries the "warning: " prefix itself, as the sentences of DescribeWarning do, so a caller that
// adds one would print it twice.
std::string ReplacesOutputsOf(const std::string& earlier) {
  return "warning: writes the same files as " + earlier + ", and replaces them";
}

std::string UnpackReplaces(const std::string& file, const std::string& earlier) {
  return "warning: " + file + " replaces the one written for " + earlier;
}

std::string SameUnpackFolderRefused(const std::string& earlier, const std::string& later, const std::string& folder) {
  return earlier + " and " + later + " would unpack into the same folder " + folder +
         "; nothing written (unpack them into different folders)";
}

// Concerns the folder to unpack into; a link met at the place of a single member is worded under
// LinkInTheWay in DescribeProblem.
std::string SubfolderIsALink(const std::string& folder) {
  return "cannot unpack into " + folder + ": it is a link; unpack never writes through links";
}

std::string SubfolderIsNotAFolder(const std::string& folder) {
  return "cannot unpack into " + folder + ": not a folder";
}

// The folder in `set` is not part of the text, so the caller has to name it. One completed file
// reads "(1 file)"; three undone ones read "(its 3 temporary files removed)".
std::string RecoveredSetText(const RecoveredSet& set) {
  const std::string files = std::to_string(set.files) + (set.files == 1 ? " file" : " files");
  switch (set.kind) {
    case RecoveryKind::Completed:
      return "completed the set of an interrupted run (" + files + ")";
    case RecoveryKind::Undone:
      return "undid the set of an interrupted run (its " + std::to_string(set.files) +
             (set.files == 1 ? " temporary file" : " temporary files") + " removed)";
  }
  return "settled the set of an interrupted run";
}

// The noun follows the total, not the failures: 1 of 3 gives "1 of 3 packages failed", and 1 of 1
// gives "1 of 1 package failed".
std::string PackagesFailed(std::size_t failed, std::size_t total) {
  return std::to_string(failed) + " of " + std::to_string(total) + (total == 1 ? " package" : " packages") + " failed";
}

// The last clause repeats the promise of Interrupts.h that a package's outputs are put in place as
// a whole or not at all; it holds only as long as a stop waits for that.
std::string Interrupted(std::size_t done, std::size_t total) {
  return "interrupted after " + std::to_string(done) + " of " + std::to_string(total) +
         (total == 1 ? " package" : " packages") + "; the package in hand was finished or taken back";
}

// These lines end in their own newline, unlike the other texts here, and name the package as
// passed. An event outside the enumeration still gives a line, with the package alone.
std::string VerboseLine(ProgressEvent event, const std::string& package) {
  switch (event) {
    case ProgressEvent::Started:
      return package + ": Start\n";
    case ProgressEvent::Opened:
      return package + ": inti\n";
    case ProgressEvent::CannotOpen:
      return package + ": can't open file\n";
  }
  return package + "\n";
}

// The kind's identifier is English words already.

}  // namespace changetocon::cli
