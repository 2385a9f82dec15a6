#include "HeapCheck.h"

#include <cstdlib>
#include <vector>

#include "TaskMemoryGuard.h"

namespace {
LONG overrunsAtBegin = 0;
}

namespace HeapCheck {

bool Enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("LX_HEAP_CHECK");
        return value && *value && *value != '0';
    }();
    return enabled;
}

void Begin() {
    if (!Enabled()) return;
    TaskMemoryGuard::Install();
    overrunsAtBegin = TaskMemoryGuard::Overruns();
}

std::string End() {
    if (!Enabled()) return {};
    std::string found;
    if (!TaskMemoryGuard::Installed()) found += "task memory guard not installed; ";
    if (TaskMemoryGuard::Overruns() != overrunsAtBegin) found += "task memory written past a block's end; ";
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(count, heaps.data());
    }
    for (DWORD i = 0; i < count && i < heaps.size(); ++i)
        if (!HeapValidate(heaps[i], 0, nullptr)) found += "a heap failed validation; ";
    return found;
}

}  // namespace HeapCheck
