// Output buffers: they start from the input side's, "BufferSwitch" in the
// registry forces 32768 bytes, and fewer than 8192 bytes refuse the
// connection.

#include <windows.h>

#include "FilterTest.h"
#include "TransformOutputPin.h"

namespace {

class BufferTest : public FilterTest {
protected:
    void SetUp() override {
        FilterTest::SetUp();
        RemoveBufferSwitch();
    }
    void TearDown() override {
        RemoveBufferSwitch();
        FilterTest::TearDown();
    }
};

TEST_F(BufferTest, SwitchAndInputSideDecideTheOutputBuffers) {
    struct Case {
        const char* name;
        int bufferSwitch;  // -1: no value at all
        LONG inputBytes;
        LONG outputBytes;  // 0: the output does not connect
    };
    const Case cases[] = {
        {"no value, input buffers of 16384", -1, 16384, 16384},
        {"no value, input buffers of 4096", -1, 4096, 0},
        {"no value, exactly 8192", -1, 8192, 8192},
        {"switch 0", 0, 4096, 0},
        {"switch 1, small input buffers", 1, 4096, 32768},
        {"switch 1, large input buffers", 1, 65536, 32768},
        {"switch 7", 7, 16384, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bufferSwitch >= 0) {
            ASSERT_TRUE(SetBufferSwitch(static_cast<DWORD>(c.bufferSwitch)));
        } else {
            RemoveBufferSwitch();
        }
        // The value is read when the filter is made.
        ReverbRig rig(MakeAudioType(WAVE_FORMAT_PCM, 1, 44100, 16));
        RemoveBufferSwitch();
        rig.source->SetAllocatorRequest(3, c.inputBytes);
        ASSERT_HR(S_OK, rig.ConnectInput());
        HRESULT hr = rig.ConnectOutput();
        if (c.outputBytes == 0) {
            EXPECT_TRUE(FAILED(hr));
            EXPECT_FALSE(rig.reverb->OutputPin()->IsConnected());
            continue;
        }
        ASSERT_HR(S_OK, hr);
        ALLOCATOR_PROPERTIES props = {};
        rig.reverb->OutputPin()->Allocator()->GetProperties(&props);
        EXPECT_EQ(c.outputBytes, props.cbBuffer);
        EXPECT_EQ(3, props.cBuffers);

        // A whole input sample still arrives, in as many buffers as it needs.
        ASSERT_HR(S_OK, rig.Pause());
        const std::vector<BYTE> input = Signal(WAVE_FORMAT_PCM, 1, static_cast<size_t>(c.inputBytes / 2));
        ASSERT_HR(S_OK, rig.Push(Buffer(input, 0, 100)));
        const auto samples = rig.sink->Samples();
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(c.outputBytes, samples[0].bufferSize);
        size_t bytes = 0;
        for (const auto& s : samples) bytes += s.data.size();
        EXPECT_EQ(input.size() * 2, bytes);
    }
}

}  // namespace
