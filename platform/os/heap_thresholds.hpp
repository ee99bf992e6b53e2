#pragma once
// The C library's heap gives freed memory back to the kernel once the free space at its
// top passes a threshold, and serves large blocks by mapping them afresh. A GL driver
// that allocates and frees a few megabytes of scene data every frame then takes every
// page of it as a new fault each frame. glibc raises both thresholds by itself after a
// large mapped block is freed, as happens soon in any busy host; this does it once.

namespace brovane::platform {

// After this, blocks up to 8 MB come from the heap and up to 16 MB of free space at its
// top stays mapped. Thresholds only ever rise; a host that set its own (mallopt or
// tunables) keeps them. Once per process, any thread; a no-op outside glibc.
void raise_heap_thresholds();

}  // namespace brovane::platform
