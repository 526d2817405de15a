// Heap settings of a whole process that converts package after package:
// the front ends' business, never the engine's.
#pragma once

namespace changetocon::frontend {

// A conversion takes buffers of megabytes and frees them; the next package
// takes as much again. Front ends that convert package after package call
// this once at start so that freed memory stays in the process for the next
// package instead of being faulted in afresh, page by page.
void KeepFreedMemoryForReuse();

}  // namespace changetocon::frontend
