#pragma once
// The heap-check run (LX_HEAP_CHECK=1 in the environment, with Wine's
// WINEDEBUG=warn+heap): COM task memory is guarded (TaskMemoryGuard) from
// the first test on, and after each test every heap of the process is
// validated, which with Wine's tail checking finds a block written past its
// end while it is still allocated. Without the variable nothing happens.

#include <windows.h>

#include <string>

namespace HeapCheck {

bool Enabled();
// Call at the start of a test: remembers the guard's count.
void Begin();
// Call at its end: empty when nothing was found, else what was.
std::string End();

}  // namespace HeapCheck
