// Where the compressed package comes from: a file, or bytes in memory (the
// fuzz targets and tests use the latter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/core/FileIdentity.h"
#include "Changetocon/core/NativeFile.h"

namespace changetocon {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to buffer.size() bytes; `got` == 0 means the end.
  virtual Status Read(ByteSpan buffer, std::size_t& got) = 0;
  // The name used in messages.
  virtual const std::string& label() const = 0;
  // How many bytes there are to read, when known in advance (a file may
  // still change under the reader: it is only a hint).
  virtual std::optional<std::uint64_t> SizeHint() const = 0;
  // Starts reading again from the first byte; a source not yet read from
  // (a pipe, say, which cannot seek) is already there.
  virtual Status Rewind() = 0;
  // A second reader of the same bytes, from the first, leaving this one
  // where it is; nothing when there is no way to read them again (a pipe,
  // or a file that another has replaced since it was opened).
  virtual std::unique_ptr<ByteSource> Reopen() const { return nullptr; }
  // Whether Reopen may give a second reader, told without opening anything:
  // a second open of a file on a FAT stick's FUSE driver spoils what the
  // first then reads, so the package is opened again only when a link
  // needs it.
  virtual bool MayReopen() const { return false; }
};

class FileSource final : public ByteSource {
 public:
  // Opens `path` (the standard input when IsStandardInput); on failure
  // `problem()` says why.
  explicit FileSource(const std::filesystem::path& path);
  bool is_open() const { return file_.is_open(); }
  const Problem& problem() const { return openProblem_; }
  // The open file's identity, which outputs must never replace.
  FileIdentity identity() const { return is_open() ? IdentityOfFile(file_.get()) : FileIdentity{}; }
  Status Read(ByteSpan buffer, std::size_t& got) override;
  const std::string& label() const override { return label_; }
  std::optional<std::uint64_t> SizeHint() const override { return sizeHint_; }
  Status Rewind() override;
  std::unique_ptr<ByteSource> Reopen() const override;
  bool MayReopen() const override;

 private:
  std::filesystem::path path_;
  NativeFile file_;
  bool moved_ = false;  // the file's position has left its first byte
  long start_ = 0;      // where the package's first byte is (the standard input's position)
  std::optional<std::uint64_t> sizeHint_;
  std::string label_;
  Problem openProblem_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(ConstByteSpan bytes, std::string label = "<memory>")
      : bytes_(bytes), label_(std::move(label)) {}
  Status Read(ByteSpan buffer, std::size_t& got) override;
  const std::string& label() const override { return label_; }
  std::optional<std::uint64_t> SizeHint() const override { return bytes_.size(); }
  Status Rewind() override {
    position_ = 0;
    return Status::Ok();
  }
  std::unique_ptr<ByteSource> Reopen() const override { return std::make_unique<MemorySource>(bytes_, label_); }
  bool MayReopen() const override { return true; }

 private:
  ConstByteSpan bytes_;
  std::size_t position_ = 0;
  std::string label_;
};

}  // namespace changetocon
