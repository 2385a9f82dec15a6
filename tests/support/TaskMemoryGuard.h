#pragma once
// Guarded COM task memory for tests. Once installed, every block that
// CoTaskMemAlloc hands out is followed by a pattern that is checked when the
// block is freed, so a write past a media type's format block (a 17-byte
// one, say) is counted. While FaultOnOverrun is on, new blocks instead end
// right before an inaccessible page, so that a read or write past them
// faults at once; only the bytes up to their 8-byte boundary are checked
// by the pattern then. (Wine's own filter mapper reads past its blocks, so
// that stricter mode is for code that stays clear of it.)
//
// COM keeps a spy until its last block is gone, so the guard is installed
// once per process and stays; tests compare the count before and after what
// they check.

#include <windows.h>

namespace TaskMemoryGuard {

// Idempotent; false when COM refused the spy.
bool Install();
bool Installed();
void FaultOnOverrun(bool on);
// Blocks freed (or reallocated) so far with the bytes after their end changed.
LONG Overruns();

}  // namespace TaskMemoryGuard
