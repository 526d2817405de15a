// `--json`: one JSON document on stdout for a whole command, for scripts.
// Its shape is stable (README, changetocon(1)); fields are only ever added.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::cli {

// One package as given and what became of it: its members, counts, the
// second package "ppp" when one was converted with it, files written,
// files of its set removed, sets of killed runs settled, warnings and errors.
nlohmann::ordered_json PackageJson(const std::string& package, const Report& report);

// A package not converted because its output folder `folder` cannot be
// made: status 2, and `reason` as its one error, about the folder.
nlohmann::ordered_json FolderFailureJson(const std::string& package, const std::string& folder,
                                         const std::string& reason);

// The document: {"version", "command", "status", "summary", "packages"}.
void PrintJsonDocument(const std::string& command, int status, const std::vector<nlohmann::ordered_json>& packages);

}  // namespace changetocon::cli
