/*
 * Wraps a file path or descriptor 0 in a C stream that the returned object owns, and measures how
 * much of it is left to read. On Windows a path is opened as a handle, then a descriptor, then a
 * stream; each layer takes over the one below, so a failed step closes only the layer reached.
 * ExtendedPath supplies the spelling CreateFileW gets. A failed open gives an object with a null
 * stream, which RegularFileBytesLeft and Close both accept.
 */
#include "Changetocon/core/NativeFile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "Changetocon/core/SystemError.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif


namespace changetocon {

NativeFile NativeFile::OpenForReading(const std::filesystem::path& path) {
#ifdef _WIN32
  // Opened by the system's own call: _wfopen's errno says EACCES for a
  // package another program holds and for a drive that is not ready alike.
  HANDLE handle = CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = LastWindowsErrno();
    return NativeFile();
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
    return NativeFile();
  }
  std::FILE* file = _fdopen(fd, "rb");
  // The descriptor owns the handle by now, so _close releases both; CloseHandle here would leave
  // the descriptor dangling.
  if (file == nullptr) _close(fd);
  return NativeFile(file);
#else
  return NativeFile(std::fopen(path.c_str(), "rb"));
#endif
}

NativeFile NativeFile::OpenStandardInput() {
#ifdef _WIN32
  // A text-mode stdin would turn "\r\n" into "\n" and stop at a 0x1A byte.
  const int descriptor = _dup(0);
  if (descriptor < 0) return NativeFile();
  _setmode(descriptor, _O_BINARY);
  std::FILE* file = _fdopen(descriptor, "rb");
  if (file == nullptr) _close(descriptor);
#else
  const int descriptor = ::dup(STDIN_FILENO);
  if (descriptor < 0) return NativeFile();
  std::FILE* file = ::fdopen(descriptor, "rb");
  if (file == nullptr) ::close(descriptor);
#endif
  return NativeFile(file);
}

std::optional<std::uint64_t> NativeFile::RegularFileBytesLeft() const {
  if (file_ == nullptr) return std::nullopt;
#ifdef _WIN32
  struct _stat64 st {};
  if (_fstat64(_fileno(file_), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return std::nullopt;
  const long long position = _ftelli64(file_);
#else
  struct stat st {};
  if (::fstat(::fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const off_t position = ::ftello(file_);
#endif
  // A failed tell gives -1, and a file cut short may end before the position: size 100 at position
  // 120 would be -20, a huge count once unsigned.
  if (position < 0 || position > st.st_size) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size - position);
}

#ifdef _WIN32
std::filesystem::path ExtendedPath(const std::filesystem::path& path) {
  // Below the limit CreateDirectoryW keeps for a folder (260 less room for
  // an 8.3 name) every call takes the path as it is.
  constexpr std::size_t kPlainLimit = MAX_PATH - 12;
  const std::wstring& given = path.native();
  if (given.size() < kPlainLimit || given.starts_with(L"\\\\?\\") || given.starts_with(L"\\\\.\\")) return path;
  std::wstring full(given.size() + 300, L'\0');
  DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // When the buffer is too small the call returns the size needed, terminator included; when it
  // fits, the length without it.
  if (length >= full.size()) {
    full.resize(length + 1);
    length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  // "\\server\share" loses its two backslashes and becomes "\\?\UNC\server\share".
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}
#endif

bool NativeFile::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  // fclose gives up the stream even when it fails, so the pointer is cleared either way and the
  // destructor's Close does nothing.
  file_ = nullptr;
  return ok;
}

}  // namespace changetocon
