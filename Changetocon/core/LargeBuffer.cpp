#include "Changetocon/core/LargeBuffer.h"

#if defined(__linux__)
#include <sys/mman.h>
#define CHANGETOCON_LARGE_PAGES 1
#endif

#include <array>
#include <new>
#include <utility>

namespace changetocon {

namespace {

#ifdef CHANGETOCON_LARGE_PAGES
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
// A buffer smaller than a large page gains nothing from one: the heap
// serves it, and hands its memory to the next package already faulted in.
constexpr std::size_t kMappedFrom = std::size_t{2} << 20;
#endif

[[maybe_unused]] std::uintptr_t RoundUp(std::uintptr_t value, std::uintptr_t unit) { return (value + unit - 1) & ~(unit - 1); }
[[maybe_unused]] std::uintptr_t RoundDown(std::uintptr_t value, std::uintptr_t unit) { return value & ~(unit - 1); }

void Advise([[maybe_unused]] std::uintptr_t begin, [[maybe_unused]] std::uintptr_t end) {
#ifdef CHANGETOCON_LARGE_PAGES
  const std::uintptr_t first = RoundUp(begin, kLargePage);
  const std::uintptr_t last = RoundDown(end, kLargePage);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

#ifdef CHANGETOCON_LARGE_PAGES

// Mappings up to this size are kept for the thread's next buffers: a batch
// of packages then reuses memory already faulted in. Larger ones go back to
// the system at once.
constexpr std::size_t kKeptMappingLimit = std::size_t{16} << 20;

struct Mapping {
  void* base = nullptr;
  std::size_t length = 0;
};

// A package has at most two large buffers alive at once (the compressed
// package and its image), so two kept mappings serve the next one.
class KeptMappings {
 public:
  ~KeptMappings() {
    for (Mapping& kept : kept_)
      if (kept.base != nullptr) munmap(kept.base, kept.length);
  }
  // The smallest kept mapping of at least `length` bytes, taken out.
  Mapping Take(std::size_t length) {
    Mapping* best = nullptr;
    for (Mapping& kept : kept_)
      if (kept.base != nullptr && kept.length >= length && (best == nullptr || kept.length < best->length))
        best = &kept;
    return best != nullptr ? std::exchange(*best, Mapping{}) : Mapping{};
  }
  // Keeps `mapping` in place of an empty or smaller one, or unmaps it.
  void Give(Mapping mapping) {
    Mapping* smallest = kept_.data();
    for (Mapping& kept : kept_)
      if (kept.length < smallest->length) smallest = &kept;
    if (mapping.length > kKeptMappingLimit || mapping.length <= smallest->length) {
      munmap(mapping.base, mapping.length);
      return;
    }
    if (smallest->base != nullptr) munmap(smallest->base, smallest->length);
    *smallest = mapping;
  }

 private:
  std::array<Mapping, 2> kept_{};
};

thread_local KeptMappings keptMappings;

#endif

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
  if (size == 0) return;
#ifdef CHANGETOCON_LARGE_PAGES
  if (size >= kMappedFrom) {
    Map(size);
    return;
  }
#endif
  heap_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  data_ = heap_.get();
}

void LargeBuffer::Map([[maybe_unused]] std::size_t size) {
#ifdef CHANGETOCON_LARGE_PAGES
  // Whole large pages, and one more so that the buffer can start on a
  // large-page boundary; pages never touched cost nothing.
  if (size > SIZE_MAX - 2 * kLargePage) throw std::bad_alloc();
  const std::size_t length = RoundUp(size, kLargePage) + kLargePage;
  Mapping mapping = keptMappings.Take(length);
  if (mapping.base == nullptr) {
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    mapping = Mapping{mapped, length};
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    Advise(begin, begin + length);
  }
  mapping_ = mapping.base;
  mappingSize_ = mapping.length;
  data_ = reinterpret_cast<std::uint8_t*>(RoundUp(reinterpret_cast<std::uintptr_t>(mapping.base), kLargePage));
#endif
}

LargeBuffer::~LargeBuffer() { Free(); }

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept { *this = std::move(other); }

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mappingSize_ = std::exchange(other.mappingSize_, 0);
    heap_ = std::move(other.heap_);
  }
  return *this;
}

void LargeBuffer::Free() {
#ifdef CHANGETOCON_LARGE_PAGES
  if (mapping_ != nullptr) keptMappings.Give(Mapping{mapping_, mappingSize_});
#endif
  heap_.reset();
  data_ = nullptr;
  size_ = 0;
  mapping_ = nullptr;
  mappingSize_ = 0;
}

void AdviseLargePages(const std::vector<std::uint8_t>& buffer) {
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  Advise(begin, begin + buffer.capacity());
}

}  // namespace changetocon
