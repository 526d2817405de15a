#include "Changetocon/read/ByteSource.h"

#include "Changetocon/core/PathText.h"
#include "Changetocon/core/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace changetocon {

FileSource::FileSource(const std::filesystem::path& path) : path_(path), label_(PathToUtf8(path)) {
  errno = 0;
  const bool standardInput = IsStandardInput(path);
  file_ = standardInput ? NativeFile::OpenStandardInput() : NativeFile::OpenForReading(path);
  if (!file_.is_open()) {
    openProblem_ = Problem{.kind = ErrorKind::CannotOpenPackage, .file = label_, .osError = errno, .osReason = OsErrorText(errno)};
    return;
  }
  // The package starts where the standard input stands, which need not be
  // its file's first byte; the path "-" names nothing on disk to look at.
  if (standardInput) {
    start_ = std::ftell(file_.get());
    sizeHint_ = file_.RegularFileBytesLeft();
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
  if (std::fseek(file_.get(), std::max(start_, 0L), SEEK_SET) != 0)
    return Problem{.kind = ErrorKind::ReadFailed, .file = label_, .osError = errno, .osReason = OsErrorText(errno)};
  std::clearerr(file_.get());
  moved_ = false;
  return Status::Ok();
}

bool FileSource::MayReopen() const {
  std::error_code error;
  return is_open() && sizeHint_ && std::filesystem::is_regular_file(path_, error);
}

std::unique_ptr<ByteSource> FileSource::Reopen() const {
  // Never opened again unless a regular file: opening a FIFO whose writer
  // has gone waits for another.
  if (!MayReopen()) return nullptr;
  auto again = std::make_unique<FileSource>(path_);
  // The same file, not one put at its path since: of the same identity
  // where the volume keeps one (FAT on Windows does not), and of the same
  // size. A pipe or device has nothing to read again.
  if (!again->is_open() || !sizeHint_ || again->SizeHint() != sizeHint_) return nullptr;
  const FileIdentity first = identity();
  const FileIdentity second = again->identity();
  if ((first.known || second.known) && first != second) return nullptr;
  return again;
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
