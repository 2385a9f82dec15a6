#include <cstring>
#include <set>

#include "AudioTypes.h"
#include "FrameworkTest.h"
#include "MemAllocator.h"
#include "Worker.h"

namespace {

class AllocatorTest : public FrameworkTest {
protected:
    // An allocator with the given properties, or null when refused.
    ComPtr<IMemAllocator> Make(LONG count, LONG size, LONG align = 1, LONG prefix = 0) {
        ComPtr<IMemAllocator> allocator;
        EXPECT_HR(S_OK, CMemAllocator::Create(allocator.put()));
        ALLOCATOR_PROPERTIES request = {count, size, align, prefix}, actual;
        EXPECT_HR(S_OK, allocator->SetProperties(&request, &actual));
        return allocator;
    }
};

LONG Granularity() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<LONG>(info.dwAllocationGranularity);
}

TEST_F(AllocatorTest, AlignmentMustDivideTheAllocationGranularity) {
    const LONG granularity = Granularity();
    struct Case {
        LONG align;
        HRESULT expected;
    };
    const Case cases[] = {{0, VFW_E_BADALIGN}, {-4, VFW_E_BADALIGN},         {3, VFW_E_BADALIGN},
                          {1, S_OK},           {16, S_OK},                   {granularity, S_OK},
                          {granularity * 2, VFW_E_BADALIGN}, {granularity / 2 + 1, VFW_E_BADALIGN}};
    for (const Case& c : cases) {
        ComPtr<IMemAllocator> allocator;
        ASSERT_HR(S_OK, CMemAllocator::Create(allocator.put()));
        ALLOCATOR_PROPERTIES request = {2, 1000, c.align, 0}, actual = {};
        EXPECT_HR(c.expected, allocator->SetProperties(&request, &actual)) << "alignment " << c.align;
    }
}

TEST_F(AllocatorTest, SizePlusPrefixIsRoundedUpToTheAlignment) {
    struct Case {
        LONG size, prefix, align, expectedSize;
    };
    const Case cases[] = {
        {100, 0, 16, 112}, {100, 8, 16, 104}, {128, 0, 16, 128}, {1, 0, 1, 1}, {4095, 1, 4096, 4095}, {5, 3, 4, 5},
    };
    for (const Case& c : cases) {
        ComPtr<IMemAllocator> allocator;
        ASSERT_HR(S_OK, CMemAllocator::Create(allocator.put()));
        ALLOCATOR_PROPERTIES request = {3, c.size, c.align, c.prefix}, actual = {};
        ASSERT_HR(S_OK, allocator->SetProperties(&request, &actual));
        EXPECT_EQ(c.expectedSize, actual.cbBuffer) << c.size << "+" << c.prefix << " aligned to " << c.align;
        EXPECT_EQ(3, actual.cBuffers);
        EXPECT_EQ(c.align, actual.cbAlign);
        EXPECT_EQ(c.prefix, actual.cbPrefix);
        ALLOCATOR_PROPERTIES stored = {};
        allocator->GetProperties(&stored);
        EXPECT_EQ(0, std::memcmp(&stored, &actual, sizeof(stored)));
    }
}

TEST_F(AllocatorTest, PropertiesAreFixedWhileCommittedOrWithBuffersOut) {
    auto allocator = Make(2, 64);
    ALLOCATOR_PROPERTIES request = {4, 128, 1, 0}, actual;
    ASSERT_HR(S_OK, allocator->Commit());
    EXPECT_HR(VFW_E_ALREADY_COMMITTED, allocator->SetProperties(&request, &actual));

    IMediaSample* sample = nullptr;
    ASSERT_HR(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    ASSERT_HR(S_OK, allocator->Decommit());
    EXPECT_HR(VFW_E_BUFFERS_OUTSTANDING, allocator->SetProperties(&request, &actual));
    sample->Release();
    EXPECT_HR(S_OK, allocator->SetProperties(&request, &actual));
}

TEST_F(AllocatorTest, BuffersAreEqualSlicesOfOneRegion) {
    auto allocator = Make(4, 1000, 16, 8);
    EXPECT_HR(VFW_E_NOT_COMMITTED, [&] {
        IMediaSample* none = nullptr;
        return allocator->GetBuffer(&none, nullptr, nullptr, 0);
    }());
    ASSERT_HR(S_OK, allocator->Commit());
    IMediaSample* samples[4];
    std::set<BYTE*> pointers;
    for (IMediaSample*& sample : samples) {
        ASSERT_HR(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
        BYTE* pointer = nullptr;
        sample->GetPointer(&pointer);
        EXPECT_EQ(1000, sample->GetSize());  // 1000 + 8 is already a multiple of 16
        EXPECT_EQ(0, sample->GetActualDataLength());
        std::memset(pointer, 0xAB, 1000);  // the whole buffer is writable
        pointers.insert(pointer);
    }
    ASSERT_EQ(4u, pointers.size());
    BYTE* lowest = *pointers.begin();
    for (BYTE* p : pointers) EXPECT_EQ(0, (p - lowest) % 1008);
    EXPECT_EQ(3 * 1008, *pointers.rbegin() - lowest);

    IMediaSample* fifth = nullptr;
    EXPECT_HR(VFW_E_TIMEOUT, allocator->GetBuffer(&fifth, nullptr, nullptr, AM_GBF_NOWAIT));
    for (IMediaSample* sample : samples) sample->Release();
    EXPECT_HR(S_OK, allocator->Decommit());
    EXPECT_HR(VFW_E_SIZENOTSET, [] {
        ComPtr<IMemAllocator> unset;
        CMemAllocator::Create(unset.put());
        return unset->Commit();
    }());
}

// A GetBuffer waiting on an allocator whose one buffer is out ends when the
// buffer comes back (with it) or when the allocator is decommitted (without).
TEST_F(AllocatorTest, GetBufferWaitsForAFreeBufferOrDecommit) {
    for (bool decommit : {false, true}) {
        SCOPED_TRACE(decommit ? "decommitted" : "buffer returned");
        auto allocator = Make(1, 64);
        ASSERT_HR(S_OK, allocator->Commit());
        IMediaSample* held = nullptr;
        ASSERT_HR(S_OK, allocator->GetBuffer(&held, nullptr, nullptr, 0));

        IMediaSample* sample = nullptr;
        {
            Worker waiter([&] { return allocator->GetBuffer(&sample, nullptr, nullptr, 0); });
            EXPECT_FALSE(waiter.Wait(150));
            if (decommit)
                allocator->Decommit();
            else
                held->Release();
            if (!waiter.Wait(5000)) {
                waiter.Abandon();
                FAIL() << "GetBuffer never returned";
            }
            EXPECT_HR(decommit ? VFW_E_NOT_COMMITTED : S_OK, waiter.result());
        }
        EXPECT_EQ(!decommit, sample != nullptr);
        if (sample) sample->Release();
        if (decommit) held->Release();
    }
}

TEST_F(AllocatorTest, DecommitFreesTheRegionOnceTheLastBufferIsBack) {
    auto allocator = Make(2, 4096);
    ASSERT_HR(S_OK, allocator->Commit());
    IMediaSample* held = nullptr;
    ASSERT_HR(S_OK, allocator->GetBuffer(&held, nullptr, nullptr, 0));
    BYTE* pointer = nullptr;
    held->GetPointer(&pointer);

    ASSERT_HR(S_OK, allocator->Decommit());
    MEMORY_BASIC_INFORMATION info;
    ASSERT_NE(0u, VirtualQuery(pointer, &info, sizeof(info)));
    EXPECT_EQ(static_cast<DWORD>(MEM_COMMIT), info.State);
    pointer[0] = 1;  // still ours to write while we hold it

    // Committing again before it comes back reuses the same buffers.
    ASSERT_HR(S_OK, allocator->Commit());
    IMediaSample* other = nullptr;
    ASSERT_HR(S_OK, allocator->GetBuffer(&other, nullptr, nullptr, 0));
    other->Release();
    ASSERT_HR(S_OK, allocator->Decommit());

    held->Release();
    ASSERT_NE(0u, VirtualQuery(pointer, &info, sizeof(info)));
    EXPECT_EQ(static_cast<DWORD>(MEM_FREE), info.State);
}

TEST_F(AllocatorTest, SamplesKeepTheirAllocatorAlive) {
    IMediaSample* sample = nullptr;
    {
        auto allocator = Make(1, 16);
        ASSERT_HR(S_OK, allocator->Commit());
        ASSERT_HR(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    }
    BYTE* pointer = nullptr;
    sample->GetPointer(&pointer);
    pointer[15] = 7;
    sample->Release();  // the last reference: allocator and buffers go (checked by the fixture)
}

TEST_F(AllocatorTest, SampleTimes) {
    auto allocator = Make(1, 16);
    ASSERT_HR(S_OK, allocator->Commit());
    ComPtr<IMediaSample> sample;
    ASSERT_HR(S_OK, allocator->GetBuffer(sample.put(), nullptr, nullptr, 0));

    struct Case {
        bool setStart, setStop;
        HRESULT expected;
        REFERENCE_TIME start, stop;
    };
    const Case cases[] = {
        {false, false, VFW_E_SAMPLE_TIME_NOT_SET, 0, 0},
        {true, false, VFW_S_NO_STOP_TIME, 500, 501},
        {true, true, S_OK, 500, 900},
        {false, true, VFW_E_SAMPLE_TIME_NOT_SET, 0, 0},
    };
    for (const Case& c : cases) {
        REFERENCE_TIME start = 500, stop = 900;
        sample->SetTime(c.setStart ? &start : nullptr, c.setStop ? &stop : nullptr);
        REFERENCE_TIME gotStart = -1, gotStop = -1;
        EXPECT_HR(c.expected, sample->GetTime(&gotStart, &gotStop)) << c.setStart << c.setStop;
        if (SUCCEEDED(c.expected)) {
            EXPECT_EQ(c.start, gotStart);
            EXPECT_EQ(c.stop, gotStop);
        }
    }

    LONGLONG mediaStart = 3, mediaStop = 4, gotStart = 0, gotStop = 0;
    EXPECT_HR(VFW_E_MEDIA_TIME_NOT_SET, sample->GetMediaTime(&gotStart, &gotStop));
    EXPECT_HR(S_OK, sample->SetMediaTime(&mediaStart, &mediaStop));
    EXPECT_HR(S_OK, sample->GetMediaTime(&gotStart, &gotStop));
    EXPECT_EQ(3, gotStart);
    EXPECT_EQ(4, gotStop);
    EXPECT_HR(S_OK, sample->SetMediaTime(nullptr, nullptr));
    EXPECT_HR(VFW_E_MEDIA_TIME_NOT_SET, sample->GetMediaTime(&gotStart, &gotStop));
}

TEST_F(AllocatorTest, SampleFlagsLengthAndTypeAreClearedWhenItComesBack) {
    auto allocator = Make(1, 16);
    ASSERT_HR(S_OK, allocator->Commit());
    IMediaSample* sample = nullptr;
    REFERENCE_TIME start = 10, stop = 20;
    ASSERT_HR(S_OK, allocator->GetBuffer(&sample, &start, &stop, 0));
    REFERENCE_TIME s, e;
    EXPECT_HR(S_OK, sample->GetTime(&s, &e));  // GetBuffer stamps the times it is given
    EXPECT_EQ(20, e);

    EXPECT_HR(S_FALSE, sample->IsSyncPoint());
    sample->SetSyncPoint(TRUE);
    sample->SetPreroll(TRUE);
    sample->SetDiscontinuity(TRUE);
    EXPECT_HR(S_OK, sample->IsSyncPoint());
    EXPECT_HR(S_OK, sample->IsPreroll());
    EXPECT_HR(S_OK, sample->IsDiscontinuity());
    EXPECT_HR(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(17));
    EXPECT_HR(S_OK, sample->SetActualDataLength(16));
    EXPECT_EQ(16, sample->GetActualDataLength());

    AM_MEDIA_TYPE* type = nullptr;
    EXPECT_HR(S_FALSE, sample->GetMediaType(&type));
    EXPECT_EQ(nullptr, type);
    CMediaType mono = MakeAudioType(WAVE_FORMAT_PCM, 1, 8000, 16);
    ASSERT_HR(S_OK, sample->SetMediaType(&mono));
    ASSERT_HR(S_OK, sample->GetMediaType(&type));
    EXPECT_TRUE(CMediaType(*type) == mono);
    EXPECT_NE(mono.pbFormat, type->pbFormat);
    DeleteMediaType(type);

    auto sample2 = ComPtr<IMediaSample>(sample).as<IMediaSample2>(IID_IMediaSample2);
    ASSERT_TRUE(sample2);
    AM_SAMPLE2_PROPERTIES props = {};
    ASSERT_HR(S_OK, sample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)));
    const DWORD expected = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_PREROLL | AM_SAMPLE_DATADISCONTINUITY |
                           AM_SAMPLE_TYPECHANGED | AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    EXPECT_EQ(expected, props.dwSampleFlags);
    EXPECT_EQ(16, props.lActual);
    EXPECT_EQ(16, props.cbBuffer);
    ASSERT_NE(nullptr, props.pMediaType);
    EXPECT_TRUE(CMediaType(*props.pMediaType) == mono);
    sample2.reset();
    sample->Release();

    ASSERT_HR(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&s, &e));
    EXPECT_HR(S_FALSE, sample->IsSyncPoint());
    EXPECT_HR(S_FALSE, sample->IsPreroll());
    EXPECT_HR(S_FALSE, sample->IsDiscontinuity());
    EXPECT_EQ(0, sample->GetActualDataLength());
    EXPECT_HR(S_FALSE, sample->GetMediaType(&type));
    sample->Release();
}

}  // namespace
