// The window's words for what the engine reports, in UTF-8. The engine
// returns kinds and facts; only here do they become sentences naming the
// file, in the window's language (Chinese unless told otherwise), from the
// catalog's texts.
#pragma once

#include <filesystem>
#include <string>

#include "Catalog.h"
#include "Changetocon/api/Changetocon.h"

namespace changetocon::frontend {
struct WarningGroup;
}

namespace changetocon::form {

// A success box, or a row of a batch's results, lists at most this many
// groups of warnings, then counts the warnings of the rest.
inline constexpr int kMaxListedWarnings = 20;

// A path as the platform writes it, in UTF-8.
std::string DisplayPath(const std::filesystem::path& path);

// What a system error number means and what to do next, in the window's
// words; empty for an error without words here (its text is then the
// system's own).
std::string SystemErrorText(int osError, Language language = Language::Chinese);

// An OutputFailed problem whose file ends in a separator names a folder
// that could not be made (see OutputFolderProblem).
std::string ProblemText(const Problem& problem, Language language = Language::Chinese);
// The problem that decided a failed report, in words; its result code
// when it names none.
std::string DecidingProblemText(const Report& report, Language language = Language::Chinese);
std::string WarningText(const Warning& warning, Language language = Language::Chinese);
// A group of warnings (frontend/WarningGroups.h) in one sentence: its first
// warning's, naming the group's rows ("成员 a.YAR 第 3、5、9 行及另外 396 行").
std::string WarningGroupText(const frontend::WarningGroup& group, Language language = Language::Chinese);

// "警告：" and the report's warnings grouped, a line for each group, at
// most kMaxListedWarnings lines; empty when there are none.
std::string WarningsText(const Report& report, Language language = Language::Chinese);
// The report's warnings grouped on one line, for a row of a batch's
// results: "（1）…；（2）…" (a lone group unnumbered), at most
// kMaxListedWarnings groups, then the count of the rest. The package the
// row names is not named again in its warnings.
std::string WarningsLine(const Report& report, const std::filesystem::path& package,
                         Language language = Language::Chinese);
// "转换失败。" and the problem that decided the result.
std::string ConversionFailedText(const Report& report, Language language = Language::Chinese);

// A set that a killed run left half placed in a folder, settled before the
// conversion wrote anything there: one line naming the folder.
std::string RecoveryText(const RecoveredSet& set, Language language = Language::Chinese);

// The problem of an output folder that could not be made: OutputFailed
// naming the folder with a separator at its end, so that it is worded as
// a folder, and the system's error.
Problem OutputFolderProblem(const std::filesystem::path& folder, int osError, std::string osReason);

}  // namespace changetocon::form
