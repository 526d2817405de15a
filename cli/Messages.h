// English words for the engine's results, as the command line prints them.
#pragma once

#include <cstddef>
#include <string>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::frontend {
struct WarningGroup;
}

namespace changetocon::cli {

// "reason" for `changetocon: FILE: reason`.
std::string DescribeProblem(const Problem& problem);
std::string DescribeWarning(const Warning& warning);
// One line for a group of warnings (frontend/WarningGroups.h): the first
// warning's sentence, naming the group's rows ("rows 3, 5, 9 and 396 more").
std::string DescribeWarningGroup(const frontend::WarningGroup& group);
// The command line's own sentences, after "changetocon: " (names escaped
// by the caller).
std::string NeedsOutputFolder(const std::string& package);
std::string NeedsOutputFolderOutsideSystem(const std::string& package);
// The package "-", read from the standard input.
std::string StandardInputNeedsOutputFolder();
std::string StandardInputGivenTwice();
std::string StandardInputIsATerminal();
std::string NotAFolder(const std::string& folder);
std::string CannotCreateFolder(const std::string& osReason);
// A fault of the tool itself that ended the command; `reason` its own text, if any.
std::string UnexpectedFault(const std::string& reason);
std::string SameOutputsRefused(const std::string& earlier, const std::string& later);
std::string ReplacesOutputsOf(const std::string& earlier);
std::string UnpackReplaces(const std::string& file, const std::string& earlier);
// Several packages into one folder go into subfolders named after them.
std::string SameUnpackFolderRefused(const std::string& earlier, const std::string& later, const std::string& folder);
std::string SubfolderIsALink(const std::string& folder);
std::string SubfolderIsNotAFolder(const std::string& folder);
// What a run did with a set that a killed run left half placed, after
// "changetocon: FOLDER: ".
std::string RecoveredSetText(const RecoveredSet& set);
std::string PackagesFailed(std::size_t failed, std::size_t total);
std::string Interrupted(std::size_t done, std::size_t total);

// A --verbose progress line for an event of the engine: "PACKAGE: Start\n".
std::string VerboseLine(ProgressEvent event, const std::string& package);

}  // namespace changetocon::cli
