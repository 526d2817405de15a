/*
 * Opens, creates and closes C streams through each platform's own calls. On Linux a file from
 * CreateUnnamed can be written first and named by LinkAs while still open; elsewhere both report
 * EOPNOTSUPP, one through errno, the other as its result.
 */
#include "Changetocon/pipeline/NativeFile.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif
#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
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
  // Without a stream nothing else owns the descriptor; otherwise fclose closes it too.
  if (file == nullptr) _close(fd);
  return NativeFile(file);
#else
  return NativeFile(std::fopen(path.c_str(), "wbx"));
#endif
}

NativeFile NativeFile::CreateUnnamed([[maybe_unused]] const std::filesystem::path& directory) {
#ifdef __linux__
  // An unnamed file is named through its /proc link, so without /proc
  // there is no way to name it.
  static const bool procLinks = ::access("/proc/self/fd", X_OK) == 0;
  if (!procLinks) return NativeFile();
  // O_TMPFILE takes the folder, not a file name; O_EXCL is left out because it would forbid
  // linking the file later.
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return NativeFile();
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) ::close(fd);
  return NativeFile(file);
#else
  errno = EOPNOTSUPP;
  return NativeFile();
#endif
}

int NativeFile::LinkAs([[maybe_unused]] const std::filesystem::path& path) const {
#ifdef __linux__
  if (file_ == nullptr) return EBADF;
  const std::string link = "/proc/self/fd/" + std::to_string(::fileno(file_));
  // Descriptor 7 is reached as "/proc/self/fd/7", a symbolic link, so without AT_SYMLINK_FOLLOW
  // linkat would try to link that entry instead of the open file.
  return ::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
#else
  return EOPNOTSUPP;
#endif
}

bool NativeFile::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  // fclose ends the stream even when it fails, so the pointer is cleared either way and a second
  // Close, such as the destructor's, does nothing.
  file_ = nullptr;
  return ok;
}

}  // namespace changetocon
