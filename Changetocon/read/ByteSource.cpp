#include "Changetocon/read/ByteSource.h"

#include "Changetocon/core/PathText.h"
#include "Changetocon/core/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace changetocon {

FileSource::FileSource(const std::filesystem::path& path) : label_(PathToUtf8(path)) {
  errno = 0;
  file_ = NativeFile::OpenForReading(path);
  if (!file_.is_open()) {
    openProblem_ = Problem{.kind = ErrorKind::CannotOpenPackage, .file = label_, .osError = errno, .osReason = OsErrorText(errno)};
    return;
  }
  // A directory opens for reading on some systems; it is not a package.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    file_.Close();
    openProblem_ = Problem{.kind = ErrorKind::CannotOpenPackage, .file = label_, .osError = EISDIR, .osReason = OsErrorText(EISDIR)};
    return;
  }
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
  if (!sizeError) sizeHint_ = size;
}

Status FileSource::Rewind() {
  if (!moved_) return Status::Ok();
  errno = 0;
  if (std::fseek(file_.get(), 0, SEEK_SET) != 0)
    return Problem{.kind = ErrorKind::ReadFailed, .file = label_, .osError = errno, .osReason = OsErrorText(errno)};
  std::clearerr(file_.get());
  moved_ = false;
  return Status::Ok();
}

Status FileSource::Read(ByteSpan buffer, std::size_t& got) {
  moved_ = true;
  ClearStreamError();
  got = std::fread(buffer.data(), 1, buffer.size(), file_.get());
  if (got < buffer.size() && std::ferror(file_.get())) {
    const int error = StreamError();
    return Problem{.kind = ErrorKind::ReadFailed, .file = label_, .osError = error, .osReason = OsErrorText(error)};
  }
  return Status::Ok();
}

Status MemorySource::Read(ByteSpan buffer, std::size_t& got) {
  got = std::min(buffer.size(), bytes_.size() - position_);
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), got, buffer.begin());
  position_ += got;
  return Status::Ok();
}

}  // namespace changetocon
