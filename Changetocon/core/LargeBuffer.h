// Memory for large byte buffers that are filled once: a package read whole,
// its tar image. On a virtual machine a page fault costs microseconds, so a
// buffer of hundreds of megabytes in 4 KiB pages spends more time faulting
// than inflating; 2 MiB pages take one fault where 512 were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Changetocon/core/ByteOrder.h"

namespace changetocon {

// Uninitialised bytes, on 2 MiB pages where the system grants them. Moves,
// never copies. Throws std::bad_alloc when the memory is not there. Each
// thread keeps the memory of its last two buffers of up to 16 MiB for its
// next ones.
class LargeBuffer {
 public:
  LargeBuffer() = default;
  explicit LargeBuffer(std::size_t size);
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  ByteSpan span() { return ByteSpan(data_, size_); }
  // Keeps the first `size` bytes (no more than there are); the memory past
  // them stays with the buffer until it goes.
  void Truncate(std::size_t size) { size_ = size < size_ ? size : size_; }

 private:
  void Map(std::size_t size);
  void Free();
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  // What the system mapped: the buffer starts at or after mapping_.
  void* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  std::unique_ptr<std::uint8_t[]> heap_;  // where there is no mapping
};

// Asks for 2 MiB pages under the whole pages of a vector's reserved memory;
// only advice, a no-op where unsupported.
void AdviseLargePages(const std::vector<std::uint8_t>& buffer);

}  // namespace changetocon
