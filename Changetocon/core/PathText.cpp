#include "Changetocon/core/PathText.h"

#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace changetocon {

#ifdef _WIN32
// The library's own conversions throw on a lone surrogate (which Windows
// file names may hold) or on bytes that are not UTF-8 (names from
// packages); Windows' own put U+FFFD in their place.
std::string PathToUtf8(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
  return text;
}

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
  return std::filesystem::path(std::move(wide));
}
#else
// Linux names are bytes: whatever a name holds goes through as it is.
std::string PathToUtf8(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path PathFromUtf8(const std::string& utf8) { return std::filesystem::path(utf8); }
#endif

std::string OsErrorText(int error) { return std::generic_category().message(error); }

bool IsStandardInput(const std::filesystem::path& package) {
  return package.native() == std::filesystem::path::string_type(1, std::filesystem::path::value_type('-'));
}

std::filesystem::path PackageFileName(const std::filesystem::path& package) {
  return IsStandardInput(package) ? std::filesystem::path("stdin") : package.filename();
}

}  // namespace changetocon
