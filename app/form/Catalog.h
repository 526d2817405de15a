// Every text the windows show, in Chinese and in English, in one table
// (Catalog.cpp). A text is named by a TextId; a text with counts or names
// in it holds numbered placeholders, "{1}", "{2}", filled by Say, and an
// English count's plural "s" as "{1s}". An enum
// with one table keeps both languages of a text on one line, where a
// reader and the table test see them side by side, and a missing text is a
// build error, not an empty label.
//
// The form's own texts ("HInt", "转换完成", "等待转换", the caption's
// name) are here too: the Chinese window keeps them exactly as the form
// has always shown them, the English window says them in English.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace changetocon::form {

enum class Language { Chinese, English };

enum class TextId {
  // The form's own texts.
  CaptionName,
  HintCaption,
  ConversionComplete,
  WaitingForConversion,

  // The form's controls.
  PathLabel,
  Browse,
  Convert,
  Cancel,
  TablesGroup,
  StitchTable,
  SpeedTable,
  OutputToggle,
  OutputChoose,
  PackageFilterName,
  BesidePackages,
  OpenFolder,
  OpenFolderQuestion,
  // A folder the file manager did not open, and why.
  FolderNotOpened,
  NoFileManager,
  OpenPathYourself,
  // The window's settings (its context menu) and its caption while it works.
  SettingsMenu,
  ImageLimitMenu,
  ImageLimitDefault,
  ProgressCaption,

  // The results view.
  ResultsPackageColumn,
  ResultsResultColumn,
  ResultsDetailColumn,
  CopyList,
  SaveList,
  Close,
  SaveListFailed,
  SavedListName,
  TextFilterName,
  FolderKind,
  ByteCount,

  // System errors: what happened and what to do next.
  SystemNotFound,
  SystemNoPermission,
  SystemReadOnly,
  SystemDiskFull,
  SystemIsFolder,
  SystemInTheWay,
  SystemNameTooLong,
  SystemBusy,
  SystemIoError,
  SystemLinkLoop,
  SystemDeviceGone,

  // Engine problems.
  ArchiveHeader,
  MemberNamed,
  WithReason,
  Damaged,
  SparseHeaderCut,
  MetadataRecordCut,
  CannotOpenFile,
  CannotReadFile,
  EmptyFile,
  NotGzip,
  GzipCutShort,
  GzipChecksum,
  GzipLength,
  GzipHeaderChecksum,
  GzipDataCorrupt,
  ImageTooLarge,
  LinkTargetsTooLarge,
  MemberPastEnd,
  MemberSizeInvalid,
  MemberSizeNotNumber,
  MemberTooShort,
  OutOfMemory,
  OutOfMemoryInMember,
  CannotWriteOutput,
  CannotWriteOutputMember,
  CannotMakeOutputFolder,
  CheckFolderPath,
  OutputIsPackage,
  ConversionCancelledOf,
  LinkInTheWay,
  UnexpectedFault,
  FileFailed,
  ErrorCode,

  // Engine warnings.
  MemberAtRow,
  MemberAtRows,
  MemberAtRowsAndMore,
  LastRowSeparator,
  DuplicateMember,
  MemberBeforeRowTable,
  YarnBlockOutside,
  YarnEntriesPastEnd,
  YarnEntrySkippedListFull,
  YarnEntrySkippedBadList,
  ControlBlockOutside,
  ControlEntriesCut,
  UnsafeMemberName,
  MemberNameRefused,
  NameHasReservedCharacter,
  NameHasControlCharacter,
  NameEndsInDot,
  NameEndsInSpace,
  NameIsDeviceName,
  NameIsToolsOwn,
  MemberNotWritten,
  NotAFileName,
  NameNotInCodePage,
  MemberReplacedByTar,
  MemberReplacedByLater,
  MemberReplacedByLaterCase,
  SecondPackageSkipped,
  SparseMemberSkipped,
  TrailingBytesIgnored,
  TrailingGzipIgnored,
  MemberNameUnreadable,
  LinkTargetMissing,
  LinkTargetUnreadable,
  LinkTargetNotWritten,
  SymbolicLinkSkipped,
  MalformedPaxHeader,
  InPackage,
  WarningsHeading,
  MoreWarnings,
  NumberedWarning,
  ConversionFailed,
  WrittenAnyway,
  NameSeparator,

  // Results, facts and the status line.
  SelectionCount,
  SelectionMore,
  CannotReadPackage,
  PatternSize,
  NoPattern,
  RowCounts,
  RecordCounts,
  DstWritten,
  DstNotWritten,
  EarlyMembersNote,
  WarningCount,
  FactsSeparator,
  ReadingFacts,
  // What a conversion is about to do (PlanTexts.h).
  PlanWrites,
  PlanReplaces,
  PlanRemoves,
  PlanBlockedOpen,
  PlanBlockedClose,
  PlanPartSeparator,
  PlanReadOnlyCount,
  PlanInUseCount,
  PlanInTheWayCount,
  PlanPackageCount,
  PlanWillFail,
  PlanNothing,
  PlanInto,
  PlanFolderToBeMade,
  PlanNotAFolder,
  PlanNotWritable,
  PlanActionNew,
  PlanActionReplace,
  PlanActionRemove,
  PlanActionReplaceOrRemove,
  PlanBlockReadOnly,
  PlanBlockInUse,
  PlanBlockFolder,
  PlanBlockPackage,
  PlanFileColumn,
  PlanActionColumn,
  PlanSizeColumn,
  PlanTimeColumn,
  PlanNoteColumn,
  SizeBytes,
  SizeKilobytes,
  SizeMegabytes,
  BatchPlan,
  BatchPlanNone,
  BatchPlanFolders,
  NoFilesWritten,
  WroteFiles,
  IntoFolder,
  ListFollows,
  Converting,
  ConvertingOneOf,
  DoneLine,
  WarningsSuffix,
  FailedLine,
  Cancelling,
  CancelledNothingWritten,
  BatchHeadline,
  BatchAllWarned,
  BatchSomeWarned,
  BatchFailed,
  BatchCancelled,
  BatchNotStarted,
  DetailNotStarted,
  OutcomeDone,
  OutcomeWarnings,
  OutcomeFailed,
  OutcomeCancelled,
  OutcomeNotStarted,
  RowFiles,
  RowWarnings,
  NothingWritten,
  WhereLine,
  RemovedFiles,
  RowRemoved,
  RecoveryCompleted,
  RecoveryUndone,
  // A batch as a list in the window (BatchList.h).
  BatchListDone,
  BatchListNoFailure,
  BatchListFailed,
  BatchListWarned,
  FailuresOnly,
  DetailsHint,
  BatchTipMore,
  PlanWritesInto,
  BatchPlanInto,

  // The window's command line.
  Usage,
  UnknownOption,
  LanguageMissing,
  LanguageUnknown,

  Count  // not a text: the number of them
};

inline constexpr std::size_t kTextCount = static_cast<std::size_t>(TextId::Count);

// The text in `language`, placeholders left as they are.
std::string_view Pattern(Language language, TextId id);

// The text in `language` with "{n}" replaced by the n-th of `values`, and
// "{ns}" by "s" unless the n-th value is "1" (English plurals: "{1}
// file{1s}"); a placeholder with no value stays as written.
std::string Say(Language language, TextId id, std::initializer_list<std::string_view> values = {});

// The language's name in a setting or on the command line: "zh" or "en".
std::string_view LanguageCode(Language language);
// The language a setting or "--lang" names; nothing for any other value.
std::optional<Language> LanguageFromCode(std::string_view code);

// The language of a POSIX locale name ("zh_CN.UTF-8", "en_US", "C"):
// Chinese for "zh" and its regions, English for any other language, and
// nothing for an empty name and "C" or "POSIX", which name no language.
std::optional<Language> LanguageOfLocale(std::string_view locale);

// The language of the locale variables as POSIX ranks them for messages:
// the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// decides; a null pointer is a variable not set.
std::optional<Language> LanguageOfLocaleVariables(const char* lcAll, const char* lcMessages, const char* lang);

// The window's language: "--lang" on the command line, else the setting,
// else the system's (its UI language or locale), else Chinese.
Language ChooseLanguage(std::optional<Language> system, std::optional<Language> setting,
                        std::optional<Language> commandLine);

}  // namespace changetocon::form
