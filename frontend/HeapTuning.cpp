#include "HeapTuning.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace changetocon::frontend {

// By default glibc hands freed memory back to the system (147 page faults
// for each 200KB package of a batch, against 2 when it is kept). Here
// buffers below 32 MiB come from the heap, and up to 64 MiB of freed heap
// stays for reuse.
void KeepFreedMemoryForReuse() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace changetocon::frontend
