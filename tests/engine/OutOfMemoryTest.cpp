// An engine whose delay memory cannot be allocated reports it, never
// crashes, and writes silence of the right length.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "FactoryPresets.h"
#include "ReverbEngine.h"
#include "ReverbLimits.h"

namespace {
bool failAllocations = false;
std::size_t allocated = 0;  // bytes asked for, failed or not
}

// The engine allocates with the non-throwing array form only. Gigabytes are
// refused here rather than given to a test that should never ask for them.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    allocated += size;
    if (failAllocations || size > (std::size_t(1) << 30)) return nullptr;
    return std::malloc(size ? size : 1);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

void expectSilentAndSafe(ReverbEngine& e, int outChannels) {
    EXPECT_FALSE(e.ready());
    EXPECT_EQ(1, e.apply(ALL_PARAMS, FactoryPresets[3]));
    EXPECT_EQ(1, e.apply(13, FactoryPresets[3]));
    EXPECT_EQ(0, e.apply(4, FactoryPresets[3]));

    const int frames = 3000;
    std::vector<float> in(2 * frames, 0.5f), out(outChannels * frames + 1, 7.0f);
    e.processFloat(in.data(), frames, out.data());
    for (int j = 0; j < outChannels * frames; ++j) ASSERT_EQ(0.0f, out[j]);
    EXPECT_EQ(7.0f, out[outChannels * frames]);

    std::vector<int16_t> in16(2 * frames, 1000), out16(outChannels * frames + 1, 7);
    e.processPcm16(in16.data(), frames, out16.data());
    e.processPcm16(nullptr, frames, out16.data());
    for (int j = 0; j < outChannels * frames; ++j) ASSERT_EQ(0, out16[j]);
    EXPECT_EQ(7, out16[outChannels * frames]);

    float peaks[2] = {9, 9};
    e.readInputPeaks(peaks, 2);
    EXPECT_EQ(0.0f, peaks[0]);
    e.readOutputPeaks(peaks, 2);
    EXPECT_EQ(0.0f, peaks[0]);
}

TEST(OutOfMemory, FreshEngineIsNotReady) {
    failAllocations = true;
    ReverbEngine e(44100, 2, 2);
    failAllocations = false;
    expectSilentAndSafe(e, 2);

    // Memory is back: a re-initialisation, even at the same rate, recovers.
    e.reinitialise(44100, 1, 2);
    ASSERT_TRUE(e.ready());
    e.apply(ALL_PARAMS, FactoryPresets[0]);
    std::vector<float> in(1000, 0.5f), out(2000);
    e.processFloat(in.data(), 1000, out.data());
    EXPECT_NE(0.0f, out[0]);
}

TEST(OutOfMemory, NewRateWithoutMemoryIsNotReady) {
    ReverbEngine e(44100, 2, 2);
    ASSERT_TRUE(e.ready());
    failAllocations = true;
    e.reinitialise(48000, 1, 1);
    failAllocations = false;
    expectSilentAndSafe(e, 1);
}

TEST(OutOfMemory, RatesWithoutANetwork) {
    for (int fs : {0, -44100}) {
        ReverbEngine e(fs, 2, 2);
        expectSilentAndSafe(e, 2);
    }
}

// No rate, however large, makes the engine ask for memory it has no use for.
TEST(OutOfMemory, RatesOutsideTheBoundsAllocateNothing) {
    for (int fs : {1, ReverbLimits::MIN_SAMPLE_RATE - 1, ReverbLimits::MAX_SAMPLE_RATE + 1, 2147483647}) {
        SCOPED_TRACE(fs);
        allocated = 0;
        ReverbEngine e(fs, 2, 2);
        EXPECT_EQ(0u, allocated);
        expectSilentAndSafe(e, 2);

        ReverbEngine later(44100, 2, 2);
        allocated = 0;
        later.reinitialise(fs, 1, 2);
        EXPECT_EQ(0u, allocated);
        expectSilentAndSafe(later, 2);
    }
}

}  // namespace
