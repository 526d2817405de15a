// Builds test packages in memory: a small tar writer (ustar, GNU and pax
// flavours) and a gzip writer on zlib, so each test shows its input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/Deflate.h"

namespace changetocon::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text);
Bytes Concat(std::initializer_list<std::span<const std::uint8_t>> parts);

enum class TarFormat {
  Ustar,  // names over 100 bytes split into prefix and name
  Gnu,    // names over 100 bytes in a type 'L' long-name record
  Pax,    // names over 100 bytes (or every name, with paxAlways) in a type 'x' record
  V7,     // no magic at all
};

class TarBuilder {
 public:
  explicit TarBuilder(TarFormat format = TarFormat::Ustar) : format_(format) {}

  // A regular file member.
  TarBuilder& Add(std::string_view name, std::span<const std::uint8_t> data);
  TarBuilder& Add(std::string_view name, std::string_view text) { return Add(name, ToBytes(text)); }
  // A directory entry (type '5', size 0).
  TarBuilder& AddDirectory(std::string_view name);
  // A header whose 12-byte size field holds exactly `sizeField` (padded with
  // zero bytes) followed by `data`, for size-parsing and bad-size cases.
  TarBuilder& AddWithSizeField(std::string_view name, std::string_view sizeField,
                               std::span<const std::uint8_t> data, char type = '0');
  // A pax extended header (type 'x') with these records, for the member
  // that follows it.
  TarBuilder& AddPaxHeader(const std::vector<std::pair<std::string, std::string>>& records);
  // A GNU sparse member (type 'S', old GNU format) whose stored bytes are
  // `data`, its header followed by `extensionBlocks` extension headers that
  // list more data regions.
  TarBuilder& AddGnuSparse(std::string_view name, std::span<const std::uint8_t> data, int extensionBlocks);
  // A link entry, as GNU tar writes one: type '1' (hard) or '2' (symbolic),
  // size 0 and the target in the link name field (offset 157). A target
  // over 100 bytes goes in a 'K' long-link record (Gnu, before any 'L') or
  // a pax "linkpath" record (Pax, with the "path" record when one is
  // written), the field keeping its first 100 bytes. With `data`, the
  // header's size field gives its length and the data follow the header
  // (pax lets a hard link carry its file's contents); `declaredSize`, when
  // given, is put in the size field instead (old writers filled it in for
  // links that carry nothing).
  TarBuilder& AddLink(std::string_view name, std::string_view target, char type = '1',
                      std::span<const std::uint8_t> data = {}, std::optional<std::uint64_t> declaredSize = std::nullopt);
  // A raw 512-byte-aligned block sequence appended as is.
  TarBuilder& AddRaw(std::span<const std::uint8_t> bytes);
  // Always emit a pax 'x' header with a path record before each member (Pax format only).
  TarBuilder& PaxAlways(bool on = true) {
    paxAlways_ = on;
    return *this;
  }

  // The archive; with closingBlocks, followed by two zero blocks.
  Bytes Build(bool closingBlocks = true) const;

 private:
  void AppendHeader(std::string_view name, std::uint64_t size, char type,
                    std::optional<std::string_view> sizeField = std::nullopt);
  void AppendData(std::span<const std::uint8_t> data);
  void AppendLongName(std::string_view name);
  void AppendGnuLong(std::string_view text, char type);

  TarFormat format_;
  bool paxAlways_ = false;
  Bytes archive_;
};

// A 512-byte tar header block with name, size (octal) and type, and a valid checksum.
Bytes TarHeader(std::string_view name, std::uint64_t size, char type = '0');
// One pax record, "LENGTH key=value\n", LENGTH counting the whole record.
std::string PaxRecord(std::string_view key, std::string_view value);

// Gzip of a ustar archive of the given members.
struct Member {
  std::string name;
  Bytes data;
};
Bytes BuildPackage(const std::vector<Member>& members, TarFormat format = TarFormat::Ustar);

// Files.
void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
Bytes ReadFile(const std::filesystem::path& path);

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // Regular files directly in the directory, sorted by name.
  std::vector<std::string> FileNames() const;

 private:
  std::filesystem::path path_;
};

// A folder with a Chinese name in a fresh temporary directory: a name that
// no narrow code page of a Western Windows can hold.
struct ChineseFolder {
  TempDir dir;
  std::filesystem::path path = dir.path() / std::filesystem::path(u8"针织程序");
  ChineseFolder() { std::filesystem::create_directory(path); }
  std::filesystem::path operator/(const char8_t* name) const { return path / std::filesystem::path(name); }
};

// The names of every entry directly in `folder`, in UTF-8, sorted by their bytes.
std::vector<std::string> NamesIn(const std::filesystem::path& folder);

}  // namespace changetocon::testing
