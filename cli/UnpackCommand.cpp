// unpack: every member of each package under its own name, and KnitCA1.tar.
#include <algorithm>
#include <iostream>
#include <map>
#include <system_error>

#include "Changetocon/api/OutputPlan.h"
#include "Commands.h"
#include "Escape.h"
#include "Interrupts.h"
#include "Messages.h"
#include "Preflight.h"
#include "Printing.h"
#include "UnpackFolders.h"

namespace changetocon::cli {

namespace fs = std::filesystem;

namespace {

// A package's subfolder, made when missing (`made` says so), and never a
// link or a file in its place: the command chose that name, not the user.
// Prints why not and returns false when it cannot be unpacked into.
bool PrepareSubfolder(const std::string& package, const fs::path& folder, bool& made) {
  made = false;
  const std::string name = QuoteName(PathToUtf8(folder));
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  if (fs::is_directory(status)) return true;
  if (fs::is_symlink(status) || fs::exists(status)) {
    std::cerr << "changetocon: " << QuoteName(package) << ": "
              << (fs::is_symlink(status) ? SubfolderIsALink(name) : SubfolderIsNotAFolder(name)) << '\n';
    return false;
  }
  made = fs::create_directory(folder, error);
  if (error) {
    std::cerr << "changetocon: " << name << ": " << CannotCreateFolder(error.message()) << '\n';
    return false;
  }
  return true;
}

}  // namespace

int RunUnpack(const Options& options) {
  if (const std::optional<int> refused = CheckOutputPlaces(options)) return *refused;
  const UnpackPlan plan = PlanUnpackFolders(options);
  if (plan.clash)
    return UsageError(SameUnpackFolderRefused(QuoteName(options.packages[plan.clash->earlier]),
                                              QuoteName(options.packages[plan.clash->later]),
                                              QuoteName(PathToUtf8(plan.clash->folder))));
  if (const std::optional<std::string> fault = MakeOutputFolder(options)) {
    std::cerr << "changetocon: " << QuoteName(*options.outputDirectory) << ": " << *fault << '\n';
    return static_cast<int>(ResultCode::Failed);
  }
  const EngineOptions engine = MakeEngineOptions(options);
  const WarningLines warningLines = WarningLinesFor(options.quiet, options.verbose);
  int status = 0;
  std::size_t failed = 0;
  std::size_t finished = 0;
  // Every package writes KnitCA1.tar, and members of one name may meet too:
  // a file written for an earlier package of this run and replaced by a
  // later one is never lost without a word.
  std::map<fs::path, std::string> writtenFor;
  for (std::size_t i = 0; i < options.packages.size(); ++i) {
    if (InterruptRequested()) break;
    const std::string& package = options.packages[i];
    const UnpackPlace& place = plan.places[i];
    bool made = false;
    if (place.subfolder && !PrepareSubfolder(package, *place.folder, made)) {
      status = std::max(status, static_cast<int>(ResultCode::Failed));
      ++failed;
      ++finished;
      continue;
    }
    const Report report = UnpackPackage(PathFromUtf8(package), place.folder, engine);
    // A failed unpack takes its members back; the folder made for them goes too.
    if (made && !report.ok()) {
      std::error_code error;
      fs::remove(*place.folder, error);  // only when empty
    }
    for (const fs::path& file : report.written) {
      const auto [found, added] = writtenFor.try_emplace(file.lexically_normal(), package);
      if (!added && found->second != package && !SameFile(PathFromUtf8(found->second), PathFromUtf8(package))) {
        if (warningLines != WarningLines::None)
          std::cerr << "changetocon: " << QuoteName(package) << ": "
                    << UnpackReplaces(QuoteName(PathToUtf8(file)), QuoteName(found->second)) << '\n';
        found->second = package;
      }
    }
    PrintRecovered(report, options.quiet);
    PrintWarnings(package, report, warningLines);
    PrintWritten(package, report, options.quiet);
    PrintRemoved(package, report, options.quiet);
    status = std::max(status, PrintErrors(package, report));
    if (report.code != ResultCode::Success) ++failed;
    if (report.code != ResultCode::Cancelled) ++finished;
  }
  const std::size_t count = options.packages.size();
  if (InterruptRequested()) {
    status = InterruptExitStatus();
    std::cerr << "changetocon: " << Interrupted(finished, count) << '\n';
  } else if (failed > 0 && count > 1) {
    std::cerr << "changetocon: " << PackagesFailed(failed, count) << '\n';
  }
  return status;
}

}  // namespace changetocon::cli
