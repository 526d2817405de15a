/*
 * Builds the unpack limits a menu offers and turns a limit into setting text and back. The choices
 * are made afresh on each call from a fixed table and the limit in force, so nothing is kept
 * between calls.
 */
#include "ImageLimits.h"

#include <algorithm>
#include <optional>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/api/DecimalText.h"
#include "SizeText.h"

namespace changetocon::form {
namespace {

constexpr std::uint64_t kMB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGB = std::uint64_t{1} << 30;
// From small machines' memory up to packages far past any seen.
constexpr std::uint64_t kOffered[] = {256 * kMB, 512 * kMB, kGB, 2 * kGB, 4 * kGB, 8 * kGB, 16 * kGB};
// Were the default missing here, no choice would get the default label unless it was also the
// current limit.
static_assert(std::find(std::begin(kOffered), std::end(kOffered), kDefaultImageLimit) != std::end(kOffered),
              "the default is among the choices");

}  // namespace

std::vector<ImageLimitChoice> ImageLimitChoices(std::uint64_t current, Language language) {
  std::vector<std::uint64_t> sizes(std::begin(kOffered), std::end(kOffered));
  // The binary search needs kOffered in ascending order. A current limit of 3 GB lands between 2
  // GB and 4 GB; 0 adds no entry, so nothing is marked chosen.
  if (std::find(sizes.begin(), sizes.end(), current) == sizes.end() && current != 0)
    sizes.insert(std::upper_bound(sizes.begin(), sizes.end(), current), current);
  std::vector<ImageLimitChoice> choices;
  for (const std::uint64_t bytes : sizes) {
    const std::string size = SizeText(bytes);
    choices.push_back({.bytes = bytes,
                       .label = bytes == kDefaultImageLimit ? Say(language, TextId::ImageLimitDefault, {size}) : size,
                       .chosen = bytes == current});
  }
  return choices;
}

std::string ImageLimitSetting(std::uint64_t bytes) { return std::to_string(bytes); }

std::optional<std::uint64_t> ImageLimitFromSetting(std::string_view text) {
  const std::optional<std::uint64_t> bytes = ReadDecimal(text);
  // Zero parses as a number but is no usable limit, so it ends like unreadable text.
  if (!bytes || *bytes == 0) return std::nullopt;
  return bytes;
}

}  // namespace changetocon::form
