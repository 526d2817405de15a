/*
 * Turns the engine's problems, warnings and reports into sentences taken from the catalog through
 * Say, in the language the caller passes. ProblemText picks a text by error kind and, for failures
 * of the system, adds a reason from SystemErrorText or, where that has no words, the system's own
 * text. Warnings for a whole report are grouped, cut to the listed maximum by ListWarnings and
 * worded group by group; WarningTextAt is where single warnings and groups alike get their
 * sentence. An empty string is used throughout to mean "nothing to say", and the joining helpers
 * rely on it. The functions here keep no state between calls.
 */
#include "Messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "frontend/WarningGroups.h"

#include "SizeText.h"

namespace changetocon::form {
namespace {

// Paths come from the engine as UTF-8; shown with the platform's separators.
std::string FileText(std::string file) {
  // In UTF-8 the byte '/' never occurs inside a longer character, so replacing byte by byte cannot
  // split one. On Windows "a/b.YAR" becomes "a\b.YAR"; where '/' is the preferred separator the
  // text passes through unchanged.
  if constexpr (std::filesystem::path::preferred_separator != '/') {
    std::replace(file.begin(), file.end(), '/', static_cast<char>(std::filesystem::path::preferred_separator));
  }
  return file;
}

// Both '/' and the platform's own separator count, so it works on text before or after FileText.
// The test for empty must come first, since back() on an empty string is undefined.
bool EndsInSeparator(const std::string& file) {
  return !file.empty() && (file.back() == '/' || file.back() == static_cast<char>(std::filesystem::path::preferred_separator));
}

// An empty member name stands for the archive's header, so a problem or warning without a member
// still gets something to be about.
std::string MemberText(const std::string& member, Language language) {
  return member.empty() ? Say(language, TextId::ArchiveHeader) : Say(language, TextId::MemberNamed, {member});
}

// A reason in brackets after what failed.
std::string WithReason(const std::string& text, const std::string& reason, Language language) {
  // An empty reason leaves the text as it is, so that no empty brackets are shown.
  return reason.empty() ? text : Say(language, TextId::WithReason, {text, reason});
}

// What the system's error means and what to do next; the system's own
// text only for an error without words here.
std::string OsReasonText(int osError, const std::string& osReason, Language language) {
  // The result may still be empty, when the number has no words and the system gave no text
  // either; WithReason then leaves the brackets out.
  const std::string words = SystemErrorText(osError, language);
  return words.empty() ? osReason : words;
}

// Why a member's name is one that some volume refuses.
std::string RefusedNameText(const Warning& warning, Language language) {
  // There is no default label, so a compiler that checks switches over enumerations can point out
  // a new NameFault. None, and a value without a case, end at the general text below.
  switch (warning.nameFault) {
    case NameFault::ReservedCharacter:
      return Say(language, TextId::NameHasReservedCharacter, {std::string(1, static_cast<char>(warning.character))});
    case NameFault::ControlCharacter: {
      constexpr char kHex[] = "0123456789ABCDEF";
      // A control character would not show on screen, so its code is spelled out, high four bits
      // first: 0x1F gives 1 and 15, hence \x1F.
      const std::string code = {'\\', 'x', kHex[(warning.character >> 4) & 0xF], kHex[warning.character & 0xF]};
      return Say(language, TextId::NameHasControlCharacter, {code});
    }
    case NameFault::TrailingDotOrSpace:
      // back() is read only after other is known not to be empty; an empty one is worded as ending
      // in a dot.
      return Say(language, !warning.other.empty() && warning.other.back() == ' ' ? TextId::NameEndsInSpace : TextId::NameEndsInDot,
                 {warning.other});
    case NameFault::DeviceName:
      return Say(language, TextId::NameIsDeviceName, {warning.other});
    case NameFault::ToolsOwnName:
      return Say(language, TextId::NameIsToolsOwn, {warning.other});
    case NameFault::None:
      break;
  }
  return Say(language, TextId::NotAFileName);
}

// Damaged data cannot be repaired here: a fresh copy is the way out.
std::string Damaged(const Problem& problem, const std::string& what, Language language) {
  return Say(language, TextId::Damaged, {FileText(problem.file), what});
}

std::string Damaged(const Problem& problem, TextId what, Language language) {
  return Damaged(problem, Say(language, what), language);
}

// The part cut short, where it is not the header or data the text names.
std::string ArchivePartText(ArchivePart part, Language language) {
  // An empty result is still passed on as the second value of the MemberPastEnd text, which then
  // names no particular part.
  switch (part) {
    case ArchivePart::SparseExtension:
      return Say(language, TextId::SparseHeaderCut);
    case ArchivePart::MetadataRecord:
      return Say(language, TextId::MetadataRecordCut);
    case ArchivePart::Header:
    case ArchivePart::MemberData:
      return {};
  }
  return {};
}

// Goes through a path so that the name is split off by the platform's own rules, which on Windows
// accept both kinds of slash.
std::string FileName(const std::string& utf8Path) { return PathToUtf8(PathFromUtf8(utf8Path).filename()); }

}  // namespace

// Numbers that share a case share a sentence. The empty answer for all others is a signal, not a
// failure: callers fall back on the system's text or on general advice, so a new case here also
// changes what they show.
std::string SystemErrorText(int osError, Language language) {
  switch (osError) {
    case ENOENT:
      return Say(language, TextId::SystemNotFound);
    case EACCES:
    case EPERM:
      return Say(language, TextId::SystemNoPermission);
    case EROFS:
      return Say(language, TextId::SystemReadOnly);
    case ENOSPC:
#ifdef EDQUOT
    // EDQUOT, a used-up quota, is not among the numbers standard C++ promises; without the guard
    // this would not compile where the platform lacks it.
    case EDQUOT:
#endif
    case EFBIG:
      return Say(language, TextId::SystemDiskFull);
    case EISDIR:
      return Say(language, TextId::SystemIsFolder);
    case ENOTDIR:
    case EEXIST:
      return Say(language, TextId::SystemInTheWay);
    case ENAMETOOLONG:
      return Say(language, TextId::SystemNameTooLong);
    case EBUSY:
#ifdef ETXTBSY
    // Given when a program that is running is opened for writing; it is worded like any other file
    // in use.
    case ETXTBSY:
#endif
      return Say(language, TextId::SystemBusy);
    case EIO:
      return Say(language, TextId::SystemIoError);
    case ELOOP:
      return Say(language, TextId::SystemLinkLoop);
    // A stick pulled out, or a drive not ready (Windows' ERROR_NOT_READY,
    // ERROR_DEVICE_NOT_CONNECTED come as ENODEV).
    case ENODEV:
    case ENXIO:
      return Say(language, TextId::SystemDeviceGone);
    default:
      return {};
  }
}

std::string RecoveryText(const RecoveredSet& set, Language language) {
  // Any kind other than Completed is worded as undone, so a new RecoveryKind would need its own
  // choice here.
  const TextId id = set.kind == RecoveryKind::Completed ? TextId::RecoveryCompleted : TextId::RecoveryUndone;
  return Say(language, id, {DisplayPath(PathFromUtf8(set.folder)), std::to_string(set.files)});
}

Problem OutputFolderProblem(const std::filesystem::path& folder, int osError, std::string osReason) {
  std::string file = PathToUtf8(folder);
  // The final separator is the mark by which ProblemText tells a folder from a file: without it
  // "out" would be worded as a file that could not be written. A path that ends in one already,
  // such as a drive's root, does not get a second.
  if (!EndsInSeparator(file)) file += static_cast<char>(std::filesystem::path::preferred_separator);
  return Problem{.kind = ErrorKind::OutputFailed, .file = std::move(file), .osError = osError,
                 .osReason = std::move(osReason)};
}

// Which fields of the problem count depends on its kind: limit is read for the size limits, needed
// and has for a member too short, offset for a bad size field. Whoever reports a problem of such a
// kind must fill them in.
std::string ProblemText(const Problem& problem, Language language) {
  const std::string file = FileText(problem.file);
  // The values are views, valid until the end of the calling expression. Temporaries such as those
  // from std::to_string may therefore be passed in the braces, but the list must not be kept.
  const auto say = [language](TextId id, std::initializer_list<std::string_view> values = {}) {
    return Say(language, id, values);
  };
  // Worked out before the switch for the kinds that show it in brackets; with no listed number and
  // no system text it is empty and changes nothing.
  const std::string reason = OsReasonText(problem.osError, problem.osReason, language);
  switch (problem.kind) {
    case ErrorKind::CannotOpenPackage:
      return WithReason(say(TextId::CannotOpenFile, {file}), reason, language);
    case ErrorKind::ReadFailed:
      return WithReason(say(TextId::CannotReadFile, {file}), reason, language);
    case ErrorKind::EmptyPackage:
      return Damaged(problem, TextId::EmptyFile, language);
    case ErrorKind::NotGzip:
      return Damaged(problem, TextId::NotGzip, language);
    case ErrorKind::TruncatedGzip:
      return Damaged(problem, TextId::GzipCutShort, language);
    case ErrorKind::BadGzipChecksum:
      return Damaged(problem, TextId::GzipChecksum, language);
    case ErrorKind::BadGzipLength:
      return Damaged(problem, TextId::GzipLength, language);
    case ErrorKind::CorruptGzip:
      // Only a wrong header checksum is told apart; every other fault of this kind is worded as
      // corrupt data.
      return Damaged(problem,
                     problem.gzipFault == GzipFault::HeaderChecksum ? TextId::GzipHeaderChecksum : TextId::GzipDataCorrupt,
                     language);
    case ErrorKind::ImageTooLarge:
      return say(TextId::ImageTooLarge, {file, SizeText(problem.limit)});
    case ErrorKind::TruncatedArchive:
      return Damaged(problem,
                     say(TextId::MemberPastEnd,
                         {MemberText(problem.member, language), ArchivePartText(problem.cutShort, language)}),
                     language);
    case ErrorKind::NegativeMemberSize:
      return Damaged(problem, say(TextId::MemberSizeInvalid, {MemberText(problem.member, language)}), language);
    case ErrorKind::BadSizeField:
      return Damaged(problem,
                     say(TextId::MemberSizeNotNumber,
                         {MemberText(problem.member, language), std::to_string(problem.offset)}),
                     language);
    case ErrorKind::MemberTooShort:
      return Damaged(problem,
                     say(TextId::MemberTooShort, {MemberText(problem.member, language), std::to_string(problem.needed),
                                                  std::to_string(problem.has)}),
                     language);
    case ErrorKind::OutOfMemory:
      // Here an empty member means that none is to be named, so MemberText, which would answer
      // with the archive's header, is not called.
      return problem.member.empty() ? say(TextId::OutOfMemory, {file})
                                    : say(TextId::OutOfMemoryInMember, {file, MemberText(problem.member, language)});
    case ErrorKind::OutputFailed:
      // A folder the window could not make: named without its final
      // separator, and with what to do next even when the system's error
      // has no words here.
      if (EndsInSeparator(file)) {
        // Asked for directly instead of using reason, because an empty answer matters here: it
        // brings in the advice to check the path, placed after the system's own text when there is
        // some.
        std::string next = SystemErrorText(problem.osError, language);
        if (next.empty()) {
          next = problem.osReason.empty() ? say(TextId::CheckFolderPath)
                                          : problem.osReason + say(TextId::FactsSeparator) + say(TextId::CheckFolderPath);
        }
        // Cuts the final separator off again. EndsInSeparator has just shown that file is not
        // empty, so size() - 1 cannot wrap around.
        return WithReason(say(TextId::CannotMakeOutputFolder, {std::string_view(file).substr(0, file.size() - 1)}),
                          next, language);
      }
      return WithReason(problem.member.empty()
                            ? say(TextId::CannotWriteOutput, {file})
                            : say(TextId::CannotWriteOutputMember, {file, MemberText(problem.member, language)}),
                        reason, language);
    case ErrorKind::OutputIsPackage:
      return say(TextId::OutputIsPackage, {file});
    case ErrorKind::Cancelled:
      return say(TextId::ConversionCancelledOf, {file});
    case ErrorKind::LinkTargetsTooLarge:
      return say(TextId::LinkTargetsTooLarge, {file, MemberText(problem.member, language), SizeText(problem.limit)});
    case ErrorKind::LinkInTheWay:
      return say(TextId::LinkInTheWay, {MemberText(problem.member, language), file});
    case ErrorKind::Unexpected:
      // The reason is shown as it came; for this kind the error number is not looked up.
      return WithReason(say(TextId::UnexpectedFault, {file}), problem.osReason, language);
  }
  // Reached only for a kind without a case above, so that even then the user gets a sentence
  // naming the file.
  return say(TextId::FileFailed, {file});
}

std::string DecidingProblemText(const Report& report, Language language) {
  // The first error is taken as the deciding one, so the order of report.errors matters. Testing
  // for empty first also keeps front() off an empty list.
  if (report.errors.empty()) return Say(language, TextId::ErrorCode, {std::to_string(static_cast<int>(report.code))});
  return ProblemText(report.errors.front(), language);
}

namespace {

// The member, and the rows of it that a warning concerns when it names
// any: one row, a list of rows, or a list and a count of the rows left out.
std::string MemberAtRowsText(const std::string& member, std::span<const std::uint32_t> rows, std::size_t moreRows,
                             Language language) {
  const auto say = [language](TextId id, std::initializer_list<std::string_view> values = {}) {
    return Say(language, id, values);
  };
  // With no rows to name the member stands alone, whatever moreRows says.
  if (rows.empty()) return member;
  // A single row with others left out goes on to the list form below, since this text has no place
  // for the count.
  if (rows.size() == 1 && moreRows == 0) return say(TextId::MemberAtRow, {member, std::to_string(rows.front())});
  std::string list;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The closing separator is used only when the list is complete. Rows 3, 5 and 9 with none left
    // out get it before the 9; with 396 more the 9 is not the end, so both joints take the plain
    // separator and the count follows.
    if (i > 0) list += say(i + 1 == rows.size() && moreRows == 0 ? TextId::LastRowSeparator : TextId::NameSeparator);
    list += std::to_string(rows[i]);
  }
  return moreRows == 0 ? say(TextId::MemberAtRows, {member, list})
                       : say(TextId::MemberAtRowsAndMore, {member, list, std::to_string(moreRows)});
}

// The warning's sentence; `rows`, the rows it concerns, says where in the
// member it was found.
std::string WarningTextAt(const Warning& warning, std::span<const std::uint32_t> rows, std::size_t moreRows,
                          Language language) {
  const auto say = [language](TextId id, std::initializer_list<std::string_view> values = {}) {
    return Say(language, id, values);
  };
  const std::string member = MemberText(warning.member, language);
  // Only the yarn and control kinds below use this longer form; the others take the bare member or
  // no member at all, and the rows are then not shown.
  const std::string where = MemberAtRowsText(member, rows, moreRows, language);
  std::string text;
  switch (warning.kind) {
    case WarningKind::DuplicateMember:
      text = say(TextId::DuplicateMember, {member});
      break;
    case WarningKind::MemberBeforeRowTable:
      text = say(TextId::MemberBeforeRowTable, {member});
      break;
    case WarningKind::YarnBlockOutside:
      text = say(TextId::YarnBlockOutside, {where});
      break;
    case WarningKind::YarnEntriesTruncated:
      text = say(TextId::YarnEntriesPastEnd, {where});
      break;
    case WarningKind::YarnEntrySkipped:
      text = say(warning.listFull ? TextId::YarnEntrySkippedListFull : TextId::YarnEntrySkippedBadList,
                 {where, std::to_string(warning.list)});
      break;
    case WarningKind::ControlBlockOutside:
      text = say(TextId::ControlBlockOutside, {where});
      break;
    case WarningKind::ControlEntriesTruncated:
      text = say(TextId::ControlEntriesCut, {where});
      break;
    case WarningKind::UnsafeMemberName:
      text = say(TextId::UnsafeMemberName, {member});
      break;
    case WarningKind::MemberNameRefused:
      text = say(TextId::MemberNameRefused, {member, RefusedNameText(warning, language)});
      break;
    case WarningKind::MemberNotWritten:
      // The reason is chosen in order: neither a number nor a text means that the name itself was
      // refused; EILSEQ, a character that cannot be converted, with a count other than zero has a
      // text built on that count; anything else is worded as a system error.
      text = WithReason(say(TextId::MemberNotWritten, {member}),
                        warning.osError == 0 && warning.osReason.empty() ? say(TextId::NotAFileName)
                        : warning.osError == EILSEQ && warning.count != 0
                            ? say(TextId::NameNotInCodePage, {std::to_string(warning.count)})
                            : OsReasonText(warning.osError, warning.osReason, language),
                        language);
      break;
    case WarningKind::MemberReplaced:
      // caseFolded matters only when other holds a name; without one a text that names just the
      // member is used.
      text = warning.other.empty() ? say(TextId::MemberReplacedByTar, {member})
                                   : say(warning.caseFolded ? TextId::MemberReplacedByLaterCase : TextId::MemberReplacedByLater,
                                         {member, warning.other});
      break;
    case WarningKind::SecondPackageSkipped:
      // Returns here instead of breaking, because the sentence already names warning.file and the
      // step after the switch would name it again.
      return say(TextId::SecondPackageSkipped, {FileName(warning.file), FileText(warning.other)});
    case WarningKind::SparseMemberSkipped:
      text = say(TextId::SparseMemberSkipped, {member});
      break;
    case WarningKind::TrailingBytesIgnored:
      text = say(TextId::TrailingBytesIgnored, {std::to_string(warning.count)});
      break;
    case WarningKind::TrailingGzipMemberIgnored:
      text = say(TextId::TrailingGzipIgnored, {std::to_string(warning.count)});
      break;
    case WarningKind::MemberNameUnreadable:
      text = say(TextId::MemberNameUnreadable, {std::to_string(warning.offset)});
      break;
    case WarningKind::LinkTargetMissing:
      text = warning.other.empty() ? say(TextId::LinkTargetUnreadable, {member})
                                   : say(TextId::LinkTargetMissing, {member, warning.other});
      break;
    case WarningKind::LinkTargetNotWritten:
      text = say(TextId::LinkTargetNotWritten, {member, warning.other});
      break;
    case WarningKind::SymbolicLinkSkipped:
      text = say(TextId::SymbolicLinkSkipped, {member, warning.other});
      break;
    case WarningKind::MalformedPaxHeader:
      text = say(TextId::MalformedPaxHeader, {std::to_string(warning.offset)});
      break;
  }
  // A conversion may cover a second package ("ppp"): say which one.
  if (!warning.file.empty()) text = say(TextId::InPackage, {FileName(warning.file), text});
  return text;
}

}  // namespace

std::string WarningText(const Warning& warning, Language language) {
  if (!warning.row) return WarningTextAt(warning, {}, 0, language);
  // A local copy for the span to point at; it outlives the call, which returns a string of its
  // own.
  const std::uint32_t row = *warning.row;
  return WarningTextAt(warning, std::span(&row, 1), 0, language);
}

std::string WarningGroupText(const frontend::WarningGroup& group, Language language) {
  // The rows come from the whole group, while all other facts come from its first warning; that
  // warning's own row field is not read on this path.
  const frontend::NamedRows rows = frontend::RowsToName(group);
  return WarningTextAt(group.first, rows.named, rows.more, language);
}

std::string DisplayPath(const std::filesystem::path& path) { return FileText(PathToUtf8(path)); }

namespace {

// The groups of a report's warnings that a text lists, at most
// kMaxListedWarnings of them, and the count of the warnings left out.
struct ListedWarnings {
  std::vector<frontend::WarningGroup> groups;
  std::size_t unlisted = 0;
};

ListedWarnings ListWarnings(const Report& report) {
  ListedWarnings listed{.groups = frontend::GroupWarnings(report.warnings)};
  constexpr auto kListed = static_cast<std::size_t>(kMaxListedWarnings);
  // Adds up warnings, not groups, and must run before the resize that drops them. With 22 groups
  // it covers indexes 20 and 21; if those hold 5 and 7 warnings, unlisted is 12.
  for (std::size_t i = kListed; i < listed.groups.size(); ++i) listed.unlisted += listed.groups[i].warnings;
  if (listed.groups.size() > kListed) listed.groups.resize(kListed);
  return listed;
}

}  // namespace

std::string WarningsText(const Report& report, Language language) {
  // Returns before the heading is made, so that it never stands alone.
  if (report.warnings.empty()) return {};
  std::string text = Say(language, TextId::WarningsHeading);
  const ListedWarnings listed = ListWarnings(report);
  for (const frontend::WarningGroup& group : listed.groups) {
    text += '\n';  // appended: GCC 12 warns falsely on a literal joined to a temporary
    text += WarningGroupText(group, language);
  }
  // With 25 groups the text is the heading, 20 lines and this closing line, which counts the
  // warnings in the other five.
  if (listed.unlisted > 0) {
    text += '\n';
    text += Say(language, TextId::MoreWarnings, {std::to_string(listed.unlisted)});
  }
  return text;
}

std::string WarningsLine(const Report& report, const std::filesystem::path& package, Language language) {
  // These groups belong to this call, so clearing a file name in one below leaves the report as it
  // was. With no warnings the list is empty and so is the result.
  ListedWarnings listed = ListWarnings(report);
  std::string text;
  for (std::size_t i = 0; i < listed.groups.size(); ++i) {
    // Paths are compared as they are written, not looked up on disk: package must be spelled as
    // the warning's file is for the name to be left out.
    frontend::WarningGroup& group = listed.groups[i];
    // The row's package is named already; a "ppp" after it is not.
    if (!package.empty() && PathFromUtf8(group.first.file) == package) group.first.file.clear();
    if (i > 0) text += Say(language, TextId::FactsSeparator);
    const std::string warning = WarningGroupText(group, language);
    // Testing the size after the cut is enough: the cut leaves twenty, so a size of 1 means that
    // there was one group in all. Numbers shown start at 1, indexes at 0.
    text += listed.groups.size() == 1 ? warning
                                      : Say(language, TextId::NumberedWarning, {std::to_string(i + 1), warning});
  }
  if (listed.unlisted > 0) {
    text += Say(language, TextId::FactsSeparator);
    text += Say(language, TextId::MoreWarnings, {std::to_string(listed.unlisted)});
  }
  return text;
}

std::string ConversionFailedText(const Report& report, Language language) {
  std::string text = Say(language, TextId::ConversionFailed);
  text += '\n';
  text += DecidingProblemText(report, language);
  // The package's own files are written even when the "ppp" after it fails.
  if (!report.written.empty()) {
    text += '\n';
    text += Say(language, TextId::WrittenAnyway);
    // Files are listed by name only, in the report's order and on one line, with the separator
    // before each but the first.
    for (std::size_t i = 0; i < report.written.size(); ++i) {
      if (i > 0) text += Say(language, TextId::NameSeparator);
      text += PathToUtf8(report.written[i].filename());
    }
  }
  return text;
}

}  // namespace changetocon::form
