#include "Changetocon/core/PathText.h"

#include <system_error>

namespace changetocon {

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string OsErrorText(int error) { return std::generic_category().message(error); }

bool IsStandardInput(const std::filesystem::path& package) {
  return package.native() == std::filesystem::path::string_type(1, std::filesystem::path::value_type('-'));
}

std::filesystem::path PackageFileName(const std::filesystem::path& package) {
  return IsStandardInput(package) ? std::filesystem::path("stdin") : package.filename();
}

}  // namespace changetocon
