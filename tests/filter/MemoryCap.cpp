// The out-of-memory test connects at 2^31 Hz, which asks the engine for more
// delay memory than a 32-bit process can address. A 64-bit process could
// commit it (about 13 GB, zeroed page by page), so this program refuses any
// single array of more than 1 GiB: the same refusal in both builds.

#include <cstdlib>
#include <new>

namespace {
constexpr std::size_t LARGEST_ARRAY = std::size_t(1) << 30;
}

// The engine allocates with the non-throwing array form only.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (size > LARGEST_ARRAY) return nullptr;
    return std::malloc(size ? size : 1);
}

void operator delete[](void* p) noexcept { std::free(p); }

void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
