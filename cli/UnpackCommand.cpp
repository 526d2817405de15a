// unpack: every member of each package under its own name, and KnitCA1.tar.
#include <algorithm>
#include <cerrno>
#include <iostream>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "Changetocon/api/OutputPlan.h"
#include "Commands.h"
#include "Escape.h"
#include "Interrupts.h"
#include "JsonReport.h"
#include "Messages.h"
#include "Preflight.h"
#include "Printing.h"
#include "UnpackFolders.h"

namespace changetocon::cli {

namespace fs = std::filesystem;

namespace {

// Why a package's subfolder cannot be unpacked into: said on stderr as
// "changetocon: WHERE: MESSAGE", and in --json as `problem`.
struct SubfolderFault {
  std::string where;  // the package, or the folder that cannot be made
  std::string message;
  Problem problem;
};

// A package's subfolder, made when missing (`made` says so), and never a
// link or a file in its place: the command chose that name, not the user.
std::optional<SubfolderFault> PrepareSubfolder(const std::string& package, const fs::path& folder, bool& made) {
  made = false;
  const std::string name = QuoteName(PathToUtf8(folder));
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  if (fs::is_directory(status)) return std::nullopt;
  if (fs::is_symlink(status))
    return SubfolderFault{package, SubfolderIsALink(name),
                          Problem{.kind = ErrorKind::LinkInTheWay, .file = PathToUtf8(folder)}};
  if (fs::exists(status))
    return SubfolderFault{package, SubfolderIsNotAFolder(name),
                          Problem{.kind = ErrorKind::OutputFailed, .file = PathToUtf8(folder), .osError = ENOTDIR}};
  made = fs::create_directory(folder, error);
  if (error)
    return SubfolderFault{
        PathToUtf8(folder), CannotCreateFolder(error.message()),
        Problem{.kind = ErrorKind::OutputFailed, .file = PathToUtf8(folder), .osError = ErrnoOf(error)}};
  return std::nullopt;
}

void PrintSubfolderFault(const std::string& package, const SubfolderFault& fault, bool json,
                         std::vector<nlohmann::ordered_json>& documents) {
  std::cerr << "changetocon: " << QuoteName(fault.where) << ": " << fault.message << '\n';
  if (json) documents.push_back(FailureJson(package, fault.problem, fault.message));
}

// Says which files of an earlier package of the run this one replaced, and
// takes note of the files it wrote.
void NoteReplacedOutputs(const std::string& package, const Report& report, WarningLines warningLines,
                         std::map<fs::path, std::string>& writtenFor) {
  for (const fs::path& file : report.written) {
    const auto [found, added] = writtenFor.try_emplace(file.lexically_normal(), package);
    if (!added && found->second != package && !SameFile(PathFromUtf8(found->second), PathFromUtf8(package))) {
      if (warningLines != WarningLines::None)
        std::cerr << "changetocon: " << QuoteName(package) << ": "
                  << UnpackReplaces(QuoteName(PathToUtf8(file)), QuoteName(found->second)) << '\n';
      found->second = package;
    }
  }
}

// A package's report: its warnings, then its files in words or its JSON document.
void PrintUnpacked(const std::string& package, const Report& report, const Options& options,
                   WarningLines warningLines, std::vector<nlohmann::ordered_json>& documents) {
  PrintRecovered(report, options.quiet);
  PrintWarnings(package, report, warningLines);
  if (options.json) {
    documents.push_back(UnpackJson(package, report));
  } else {
    PrintWritten(package, report, options.quiet);
    PrintRemoved(package, report, options.quiet);
  }
}

}  // namespace

int RunUnpack(const Options& options) {
  if (const std::optional<int> refused = CheckOutputPlaces(options)) return *refused;
  const UnpackPlan plan = PlanUnpackFolders(options);
  if (plan.clash)
    return UsageError(SameUnpackFolderRefused(QuoteName(options.packages[plan.clash->earlier]),
                                              QuoteName(options.packages[plan.clash->later]),
                                              QuoteName(PathToUtf8(plan.clash->folder))));
  if (const std::optional<FolderFault> fault = MakeOutputFolder(options))
    return OutputFolderFailed(options, "unpack", *fault);
  const EngineOptions engine = MakeEngineOptions(options);
  const WarningLines warningLines = WarningLinesFor(options.quiet, options.verbose);
  int status = 0;
  std::size_t failed = 0;
  std::size_t finished = 0;
  // Every package writes KnitCA1.tar, and members of one name may meet too:
  // a file written for an earlier package of this run and replaced by a
  // later one is never lost without a word.
  std::map<fs::path, std::string> writtenFor;
  std::vector<nlohmann::ordered_json> documents;  // with --json
  for (std::size_t i = 0; i < options.packages.size(); ++i) {
    if (InterruptRequested()) break;
    const std::string& package = options.packages[i];
    const UnpackPlace& place = plan.places[i];
    bool made = false;
    if (place.subfolder) {
      if (const std::optional<SubfolderFault> fault = PrepareSubfolder(package, *place.folder, made)) {
        PrintSubfolderFault(package, *fault, options.json, documents);
        status = std::max(status, static_cast<int>(ResultCode::Failed));
        ++failed;
        ++finished;
        continue;
      }
    }
    const Report report = UnpackPackage(PathFromUtf8(package), place.folder, engine);
    // A failed unpack takes its members back; the folder made for them goes too.
    if (made && !report.ok()) {
      std::error_code error;
      fs::remove(*place.folder, error);  // only when empty
    }
    NoteReplacedOutputs(package, report, warningLines, writtenFor);
    PrintUnpacked(package, report, options, warningLines, documents);
    status = std::max(status, PrintErrors(package, report));
    if (report.code != ResultCode::Success) ++failed;
    if (report.code != ResultCode::Cancelled) ++finished;
  }
  const std::size_t count = options.packages.size();
  if (InterruptRequested()) {
    status = InterruptExitStatus();
    std::cerr << "changetocon: " << Interrupted(finished, count) << '\n';
  } else if (!options.json && failed > 0 && count > 1) {
    std::cerr << "changetocon: " << PackagesFailed(failed, count) << '\n';
  }
  if (options.json) PrintJsonDocument("unpack", status, documents);
  return status;
}

}  // namespace changetocon::cli
