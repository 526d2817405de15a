#include "Changetocon/pipeline/NativeFile.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace changetocon {

NativeFile NativeFile::OpenForReading(const std::filesystem::path& path) {
#ifdef _WIN32
  return NativeFile(_wfopen(path.c_str(), L"rb"));
#else
  return NativeFile(std::fopen(path.c_str(), "rb"));
#endif
}

NativeFile NativeFile::CreateExclusive(const std::filesystem::path& path) {
#ifdef _WIN32
  const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return NativeFile();
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
  return NativeFile(file);
#else
  return NativeFile(std::fopen(path.c_str(), "wbx"));
#endif
}

bool NativeFile::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string OsErrorText(int error) { return std::generic_category().message(error); }

}  // namespace changetocon
