#include "FormEngine.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace changetocon::form {

namespace {

// Inflating a package in one call is faster than streaming it, but the
// call reports nothing and cannot be stopped until it returns. Up to this
// image size it takes well under the time a progress bar waits for; larger
// packages stream, so that the bar moves and cancel answers at once.
constexpr std::uint64_t kWholeInflateLimit = std::uint64_t{16} << 20;

// As a file-saving dialog would: each file reaches the disk before the
// window says it is done.
EngineOptions ForTheWindow(EngineOptions options) {
  options.synchronous = true;
  options.wholeInflateLimit = std::min(options.wholeInflateLimit, kWholeInflateLimit);
  return options;
}

// Reading a package's facts writes nothing: only the size limit matters.
EngineOptions Streamed(EngineOptions options) {
  options.wholeInflateLimit = std::min(options.wholeInflateLimit, kWholeInflateLimit);
  return options;
}

}  // namespace

FormEngine DefaultFormEngine() {
  const auto folderOf = [](const std::filesystem::path& outputFolder) {
    return outputFolder.empty() ? std::nullopt : std::optional(outputFolder);
  };
  return FormEngine{
      .convert =
          [](const std::filesystem::path& package, const std::filesystem::path& outputFolder,
             const ConvertOptions& tables, const EngineOptions& options) {
            const std::optional<std::filesystem::path> folder =
                outputFolder.empty() ? std::nullopt : std::optional(outputFolder);
            return ConvertPackage(package, folder, tables, ForTheWindow(options));
          },
      .list = [](const std::filesystem::path& package, const ConvertOptions& tables,
                 const EngineOptions& options) { return ListPackage(package, tables, Streamed(options)); },
      .preview =
          [folderOf](const std::filesystem::path& package, const std::filesystem::path& outputFolder,
                     const ConvertOptions& tables, const EngineOptions& options) {
            return PreviewOutputs(package, folderOf(outputFolder), tables, Streamed(options));
          },
      .resurvey = [](const OutputPreview& earlier) { return ResurveyOutputs(earlier); },
      .previewExisting =
          [folderOf](const std::filesystem::path& package, const std::filesystem::path& outputFolder) {
            return PreviewExistingOutputs(package, folderOf(outputFolder));
          },
  };
}

}  // namespace changetocon::form
