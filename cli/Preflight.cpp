#include "Preflight.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <system_error>

#include "Escape.h"
#include "frontend/MakeFolders.h"
#include "frontend/SystemErrno.h"
#include "JsonReport.h"
#include "Messages.h"

namespace changetocon::cli {

namespace fs = std::filesystem;

namespace {

// Something is there, and it is neither a regular file nor a folder (a
// folder argument left as it is could not be read, and fails to open).
bool IsSpecialFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

// A name in the system's device or process folders ("/dev/stdin" with a
// file redirected to it is a regular file there): its folder is no place
// for outputs.
bool InSystemFolder(const fs::path& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error).lexically_normal();
  const auto top = absolute.begin() == absolute.end() ? absolute.end() : std::next(absolute.begin());
  return !error && top != absolute.end() && (*top == "dev" || *top == "proc");
#endif
}

}  // namespace

std::optional<int> CheckOutputPlaces(const Options& options) {
  if (!options.outputDirectory) {
    for (const std::string& package : options.packages)
      if (IsStandardInput(PathFromUtf8(package))) return UsageError(StandardInputNeedsOutputFolder());
      else if (IsSpecialFile(PathFromUtf8(package))) return UsageError(NeedsOutputFolder(QuoteName(package)));
      else if (InSystemFolder(PathFromUtf8(package)))
        return UsageError(NeedsOutputFolderOutsideSystem(QuoteName(package)));
    return std::nullopt;
  }
  std::error_code error;
  const fs::file_status status = fs::status(PathFromUtf8(*options.outputDirectory), error);
  if (fs::exists(status) && !fs::is_directory(status)) return UsageError(NotAFolder(QuoteName(*options.outputDirectory)));
  return std::nullopt;
}

std::optional<FolderFault> MakeOutputFolder(const Options& options) {
  if (!options.outputDirectory) return std::nullopt;
  const std::error_code error = frontend::MakeFolders(PathFromUtf8(*options.outputDirectory));
  if (!error) return std::nullopt;
  return FolderFault{CannotCreateFolder(error.message()), ErrnoOf(error)};
}

int OutputFolderFailed(const Options& options, const std::string& command, const FolderFault& fault) {
  std::cerr << "changetocon: " << QuoteName(*options.outputDirectory) << ": " << fault.reason << '\n';
  constexpr int kFailed = static_cast<int>(ResultCode::Failed);
  // A script reading --json learns it too.
  if (options.json) {
    const Problem problem{.kind = ErrorKind::OutputFailed, .file = *options.outputDirectory, .osError = fault.osError};
    std::vector<nlohmann::ordered_json> documents;
    for (const std::string& package : options.packages)
      documents.push_back(FailureJson(package, problem, fault.reason));
    PrintJsonDocument(command, kFailed, documents);
  }
  return kFailed;
}

int ErrnoOf(const std::error_code& error) {
  const int value = frontend::SystemErrno(error);
  return value != 0 ? value : EIO;
}

}  // namespace changetocon::cli
