#pragma once
// Guarded COM task memory for tests. Once installed, every block that
// CoTaskMemAlloc hands out lives at the end of pages of its own, followed by
// an inaccessible page: a read or write past it faults at once. The few
// bytes between the block's end and its 8-byte boundary are filled with a
// pattern that is checked when the block is freed, so a write just past a
// media type's format block (a 17-byte one, say) is counted too.
//
// COM keeps a spy until its last block is gone, so the guard is installed
// once per process and stays; tests compare the count before and after what
// they check.

#include <windows.h>

namespace TaskMemoryGuard {

// Idempotent; false when COM refused the spy.
bool Install();
bool Installed();
// Blocks freed (or reallocated) so far with the bytes after their end changed.
LONG Overruns();

}  // namespace TaskMemoryGuard
