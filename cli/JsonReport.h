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
// files of its set removed, sets of killed runs settled, warnings and errors,
// each of these with its kind's identifier and fields (KindNames.h).
nlohmann::ordered_json PackageJson(const std::string& package, const Report& report);

// One package unpacked: as PackageJson, with no members and no counts.
nlohmann::ordered_json UnpackJson(const std::string& package, const Report& report);

// A package the command did not hand to the engine (its output folder
// cannot be made): status 2, and `problem` as its one error, worded as
// `message`.
nlohmann::ordered_json FailureJson(const std::string& package, const Problem& problem, const std::string& message);

// The document: {"version", "command", "status", "summary", "packages"},
// and the document printed on stdout.
nlohmann::ordered_json DocumentJson(const std::string& command, int status,
                                    const std::vector<nlohmann::ordered_json>& packages);
void PrintJsonDocument(const std::string& command, int status, const std::vector<nlohmann::ordered_json>& packages);

}  // namespace changetocon::cli
