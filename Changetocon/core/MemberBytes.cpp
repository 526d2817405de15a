/*
 * Makes views into a shared image and resizes them, moving a view's bytes to an owned buffer only
 * when it must grow.
 */
#include "Changetocon/core/MemberBytes.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace changetocon {

MemberBytes MemberBytes::View(std::shared_ptr<LargeBuffer> image, ByteSpan bytes) {
  assert(image != nullptr && bytes.data() >= image->data() &&
         bytes.data() + bytes.size() <= image->data() + image->size());
  MemberBytes view;
  view.image_ = std::move(image);
  view.view_ = bytes.data();
  view.viewSize_ = bytes.size();
  return view;
}

void MemberBytes::resize(std::size_t size) {
  if (!is_view()) {
    owned_.resize(size);
    return;
  }
  // Bytes after the view may belong to other members, so growth cannot happen in place.
  if (size <= viewSize_) {
    viewSize_ = size;
    return;
  }
  std::vector<std::uint8_t> owned(size, 0);
  // Copied before the assignment lets go of the image: a 3-byte view grown to 5 ends in two zeros.
  std::copy(begin(), end(), owned.begin());
  *this = MemberBytes(std::move(owned));
}

std::ostream& operator<<(std::ostream& out, const MemberBytes& bytes) {
  out << bytes.size() << " bytes:";
  const std::size_t shown = std::min<std::size_t>(bytes.size(), 64);
  for (std::size_t i = 0; i < shown; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    out << hex;
  }
  if (shown < bytes.size()) out << " ...";
  return out;
}

}  // namespace changetocon
