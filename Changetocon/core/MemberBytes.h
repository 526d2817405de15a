// The bytes of a stored member, or of what a converter made of it: either
// a buffer of their own, or a writable view into the package's inflated tar
// image, which the view keeps alive. A package inflated in one call lends
// its members to their slots this way, without a copy, and the row table
// and image converters then work in place in the image.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/core/LargeBuffer.h"

namespace changetocon {

class MemberBytes {
 public:
  MemberBytes() = default;
  // Takes over a buffer of its own.
  MemberBytes(std::vector<std::uint8_t> owned) : owned_(std::move(owned)) {}  // NOLINT: a buffer is member bytes
  // A view of `bytes`, which lie inside `image`.
  static MemberBytes View(std::shared_ptr<LargeBuffer> image, ByteSpan bytes);

  // A copy owns its bytes: two slots never share a view.
  MemberBytes(const MemberBytes& other) : owned_(other.begin(), other.end()) {}
  MemberBytes& operator=(const MemberBytes& other) {
    if (this != &other) *this = MemberBytes(other);
    return *this;
  }
  MemberBytes(MemberBytes&&) noexcept = default;
  MemberBytes& operator=(MemberBytes&&) noexcept = default;

  bool is_view() const { return image_ != nullptr; }
  std::uint8_t* data() { return is_view() ? view_ : owned_.data(); }
  const std::uint8_t* data() const { return is_view() ? view_ : owned_.data(); }
  std::size_t size() const { return is_view() ? viewSize_ : owned_.size(); }
  bool empty() const { return size() == 0; }
  std::uint8_t* begin() { return data(); }
  std::uint8_t* end() { return data() + size(); }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size(); }
  std::uint8_t& operator[](std::size_t i) { return data()[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return data()[i]; }
  operator ByteSpan() { return ByteSpan(data(), size()); }                 // NOLINT: bytes are a span
  operator ConstByteSpan() const { return ConstByteSpan(data(), size()); }  // NOLINT: bytes are a span

  // Shrinking a view narrows it; growing one first copies it into a buffer
  // of its own. New bytes are zero.
  void resize(std::size_t size);
  template <typename Iterator>
  void assign(Iterator first, Iterator last) {
    *this = MemberBytes(std::vector<std::uint8_t>(first, last));
  }
  // Drops the bytes and whatever held them.
  void clear() { *this = MemberBytes(); }

  std::vector<std::uint8_t> ToVector() const { return std::vector<std::uint8_t>(begin(), end()); }
  friend bool operator==(const MemberBytes& a, const std::vector<std::uint8_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  // For test failure messages.
  friend std::ostream& operator<<(std::ostream& out, const MemberBytes& bytes);

 private:
  std::vector<std::uint8_t> owned_;
  std::shared_ptr<LargeBuffer> image_;  // set for a view
  std::uint8_t* view_ = nullptr;
  std::size_t viewSize_ = 0;
};

}  // namespace changetocon
