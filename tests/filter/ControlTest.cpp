// The editor's interface, the property page list, the registration record,
// the persisted stream and the level meters.

#include <windows.h>

#include <uuids.h>

#include <cstring>
#include <string>

#include "FilterTest.h"
#include "SettingsStream.h"

namespace {

using ControlTest = FilterTest;

ReverbParamsEx Distinct() {
    ReverbParamsEx record;
    std::memset(&record, 0, sizeof(record));
    int32_t* fields = &record.params.mixPercent;
    for (int i = 0; i < 18; ++i) fields[i] = (i + 1) * 0x01010101 * ((i % 2) ? -1 : 1);
    std::strcpy(record.params.name, "Persisted name");
    record.params.name[71] = 'z';  // the last byte travels too
    record.stereoOutput = 0;
    return record;
}

void ExpectSame(const ReverbParamsEx& expected, const ReverbParamsEx& actual) {
    EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof(expected)));
}

ReverbParamsEx Current(IReverbControl* control) {
    ReverbParamsEx record;
    std::memset(&record, 0, sizeof(record));
    control->GetParameters(ALL_PARAMS, &record);
    return record;
}

std::vector<BYTE> StreamBytes(IStream* stream) {
    STATSTG stat = {};
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    if (!bytes.empty()) stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
    bytes.resize(got);
    return bytes;
}

ComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes) {
    ComPtr<IStream> stream;
    CreateMemoryStream(stream);
    ULONG written = 0;
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

TEST_F(ControlTest, InterfacesShareOneIdentity) {
    ReverbFilter* filter = nullptr;
    ComPtr<IBaseFilter> base = CreateReverb(&filter);
    ASSERT_TRUE(base);
    ComPtr<IUnknown> identity = base.as<IUnknown>(IID_IUnknown);
    const IID* known[] = {&IID_IReverbControl, &IID_ISpecifyPropertyPages, &IID_IPersistStream, &IID_IBaseFilter,
                          &IID_IMediaFilter,   &IID_IPersist,            &IID_IAMovieSetup,   &IID_IUnknown};
    for (const IID* iid : known) {
        ComPtr<IUnknown> piece = base.as<IUnknown>(*iid);
        ASSERT_TRUE(piece);
        EXPECT_EQ(identity.get(), piece.as<IUnknown>(IID_IUnknown).get());
    }
    EXPECT_EQ(static_cast<IReverbControl*>(filter), base.as<IReverbControl>(IID_IReverbControl).get());
    void* none = reinterpret_cast<void*>(1);
    EXPECT_HR(E_NOINTERFACE, base->QueryInterface(IID_IMediaSeeking, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_HR(E_POINTER, filter->NonDelegatingQueryInterface(IID_IReverbControl, nullptr));

    CLSID clsid = GUID_NULL;
    EXPECT_HR(S_OK, base.as<IPersistStream>(IID_IPersistStream)->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_ReverbFilter, clsid));
    clsid = GUID_NULL;
    EXPECT_HR(S_OK, base->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_ReverbFilter, clsid));

    CAUUID pages = {};
    ASSERT_HR(S_OK, base.as<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages)->GetPages(&pages));
    ASSERT_EQ(1u, pages.cElems);
    EXPECT_TRUE(IsEqualCLSID(CLSID_ReverbPropertyPage, pages.pElems[0]));
    CoTaskMemFree(pages.pElems);

    IMediaSample* in = nullptr;
    EXPECT_HR(E_INVALIDARG, filter->Transform(in, in));
    EXPECT_EQ(2, filter->GetPinCount());
}

TEST_F(ControlTest, RegistrationRecord) {
    ReverbFilter* filter = nullptr;
    ComPtr<IBaseFilter> base = CreateReverb(&filter);
    const AMOVIESETUP_FILTER* setup = filter->GetSetupData();
    ASSERT_NE(nullptr, setup);
    EXPECT_TRUE(IsEqualCLSID(CLSID_ReverbFilter, *setup->clsID));
    EXPECT_STREQ(L"Lx Vantre Reverb", setup->strName);
    EXPECT_EQ(0x200000u, setup->dwMerit);
    ASSERT_EQ(2u, setup->nPins);
    const wchar_t* names[] = {L"Input", L"Output"};
    for (int i = 0; i < 2; ++i) {
        const AMOVIESETUP_PIN& pin = setup->lpPin[i];
        EXPECT_STREQ(names[i], pin.strName);
        EXPECT_STREQ(names[1 - i], pin.strConnectsToPin);
        EXPECT_FALSE(pin.bRendered);
        EXPECT_EQ(i == 1, pin.bOutput != FALSE);
        EXPECT_FALSE(pin.bZero);
        EXPECT_FALSE(pin.bMany);
        EXPECT_TRUE(IsEqualCLSID(GUID_NULL, *pin.clsConnectsToFilter));
        ASSERT_EQ(1u, pin.nMediaTypes);
        EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, *pin.lpMediaType->clsMajorType));
        EXPECT_TRUE(IsEqualGUID(GUID_NULL, *pin.lpMediaType->clsMinorType));
    }
    EXPECT_EQ(setup->lpPin[0].lpMediaType, setup->lpPin[1].lpMediaType) << "one shared media type entry";
}

TEST_F(ControlTest, FreshFilterHoldsTheDefaultPreset) {
    ReverbFilter* filter = nullptr;
    ComPtr<IBaseFilter> base = CreateReverb(&filter);
    ReverbParamsEx expected = {};
    expected.params = FactoryPresets[0];
    expected.stereoOutput = 1;
    ExpectSame(expected, Current(filter));
    int stereo = -1;
    EXPECT_HR(S_OK, filter->GetStereoOutput(&stereo));
    EXPECT_EQ(1, stereo);
    EXPECT_HR(S_FALSE, base.as<IPersistStream>(IID_IPersistStream)->IsDirty());
}

TEST_F(ControlTest, StereoSettingIsClampedAndMarksChangesOnly) {
    ReverbFilter* filter = nullptr;
    ComPtr<IBaseFilter> base = CreateReverb(&filter);
    auto persist = base.as<IPersistStream>(IID_IPersistStream);
    struct Step {
        int value;
        int stored;
        bool dirty;  // afterwards; every step starts clean
    };
    const Step steps[] = {{5, 1, false}, {-3, 0, true}, {0, 0, false}, {INT_MAX, 1, true}, {1, 1, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        EXPECT_HR(S_OK, filter->SetStereoOutput(s.value));
        int stored = -1;
        filter->GetStereoOutput(&stored);
        EXPECT_EQ(s.stored, stored);
        EXPECT_EQ(s.stored, Current(filter).stereoOutput);
        EXPECT_HR(s.dirty ? S_OK : S_FALSE, persist->IsDirty());
        ComPtr<IStream> stream;
        CreateMemoryStream(stream);
        persist->Save(stream.get(), TRUE);
    }
    EXPECT_HR(E_POINTER, filter->GetStereoOutput(nullptr));
}

TEST_F(ControlTest, SetParameterStoresEveryRecordAndMarksAcceptedOnes) {
    ReverbFilter* filter = nullptr;
    ComPtr<IBaseFilter> base = CreateReverb(&filter);
    auto persist = base.as<IPersistStream>(IID_IPersistStream);
    struct Case {
        ParamId id;
        bool accepted;
    };
    const Case cases[] = {{3, true}, {4, false}, {ALL_PARAMS, true}, {19, false}, {PRESET_PARAMS, true},
                          {-3, false}, {18, true}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ReverbParamsEx record = Distinct();
        record.params.mixPercent = ++round;
        EXPECT_HR(S_FALSE, filter->SetParameter(c.id, &record));
        ExpectSame(record, Current(filter));
        EXPECT_HR(c.accepted ? S_OK : S_FALSE, persist->IsDirty());
        int stereo = -1;
        filter->GetStereoOutput(&stereo);
        EXPECT_EQ(0, stereo) << "the record's stereoOutput is stored with it";
    }
    EXPECT_HR(E_POINTER, filter->SetParameter(ALL_PARAMS, nullptr));

    // Only ALL_PARAMS reads the record out.
    ReverbParamsEx untouched;
    std::memset(&untouched, 0x5a, sizeof(untouched));
    ReverbParamsEx out = untouched;
    for (ParamId id : {3, PRESET_PARAMS, 0, 4, 19}) {
        EXPECT_HR(S_FALSE, filter->GetParameters(id, &out));
        ExpectSame(untouched, out);
    }
    EXPECT_HR(E_POINTER, filter->GetParameters(ALL_PARAMS, nullptr));
}

TEST_F(ControlTest, OneNotificationWindowAtATime) {
    ReverbFilter* filter = nullptr;
    ComPtr<IBaseFilter> base = CreateReverb(&filter);
    HWND a = reinterpret_cast<HWND>(0x1000), b = reinterpret_cast<HWND>(0x2000);
    struct Step {
        HWND window;
        int remove;
        HRESULT expected;
    };
    const Step steps[] = {
        {b, 1, S_OK},            // removing from an empty slot
        {a, 0, S_OK},            // registered
        {a, 0, S_OK},            // again
        {b, 0, E_OUTOFMEMORY},   // a second editor
        {b, 1, E_OUTOFMEMORY},   // cannot remove someone else
        {a, 1, S_OK},            // gone
        {b, 0, S_OK},            // now b may
    };
    for (const Step& s : steps) EXPECT_HR(s.expected, filter->RegisterNotifyWindow(s.window, s.remove));
    filter->RegisterNotifyWindow(b, 1);
}

TEST_F(ControlTest, SaveWritesTheTaggedRecord) {
    ReverbFilter* filter = nullptr;
    ComPtr<IBaseFilter> base = CreateReverb(&filter);
    auto persist = base.as<IPersistStream>(IID_IPersistStream);
    ULARGE_INTEGER size = {};
    EXPECT_HR(S_OK, persist->GetSizeMax(&size));
    EXPECT_EQ(168u, size.QuadPart);

    const ReverbParamsEx record = Distinct();
    filter->SetParameter(ALL_PARAMS, &record);
    ComPtr<IStream> stream;
    ASSERT_HR(S_OK, CreateMemoryStream(stream));
    ASSERT_HR(S_OK, persist->Save(stream.get(), FALSE));
    EXPECT_HR(S_OK, persist->IsDirty()) << "a save that keeps the flag sets it";
    const std::vector<BYTE> bytes = StreamBytes(stream.get());
    ASSERT_EQ(168u, bytes.size());

    const BYTE header[20] = {168,  0,    0,    0,    0xeb, 0xe3, 0xb0, 0x2f, 0x83, 0x78,
                             0xae, 0x45, 0x81, 0xfc, 0x1e, 0x2b, 0x48, 0x92, 0xc6, 0x08};
    EXPECT_EQ(0, std::memcmp(header, bytes.data(), 20));
    const int32_t* fields = &record.params.mixPercent;
    for (int i = 0; i < 18; ++i) {
        const uint32_t v = static_cast<uint32_t>(fields[i]);
        const BYTE* at = &bytes[20 + 4 * i];
        EXPECT_EQ(v, at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24) << "field " << i;
    }
    EXPECT_EQ(0, std::memcmp(record.params.name, &bytes[92], 72));
    EXPECT_EQ(0, bytes[164] | bytes[165] | bytes[166] | bytes[167]);

    ComPtr<IStream> again;
    CreateMemoryStream(again);
    ASSERT_HR(S_OK, persist->Save(again.get(), TRUE));
    EXPECT_HR(S_FALSE, persist->IsDirty());
    EXPECT_TRUE(StreamBytes(again.get()) == bytes);
    EXPECT_HR(E_POINTER, persist->Save(nullptr, TRUE));
    EXPECT_HR(E_POINTER, persist->GetSizeMax(nullptr));
}

TEST_F(ControlTest, LoadRestoresTheRecordAndTellsTheEditor) {
    ReverbFilter* source = nullptr;
    ComPtr<IBaseFilter> sourceBase = CreateReverb(&source);
    const ReverbParamsEx record = Distinct();
    source->SetParameter(ALL_PARAMS, &record);
    ComPtr<IStream> saved;
    CreateMemoryStream(saved);
    ASSERT_HR(S_OK, sourceBase.as<IPersistStream>(IID_IPersistStream)->Save(saved.get(), TRUE));
    const std::vector<BYTE> good = StreamBytes(saved.get());

    ReverbFilter* target = nullptr;
    ComPtr<IBaseFilter> targetBase = CreateReverb(&target);
    auto persist = targetBase.as<IPersistStream>(IID_IPersistStream);
    NotifyWindow editor;
    ASSERT_HR(S_OK, target->RegisterNotifyWindow(editor.handle(), 0));
    const ReverbParamsEx before = Current(target);

    // Refused streams change nothing and notify nobody.
    struct Bad {
        const char* name;
        std::vector<BYTE> bytes;
    };
    std::vector<BYTE> size164 = good, size169 = good, tag = good, otherTag = good;
    size164[0] = 164;
    size164.resize(164);
    size169[0] = 169;
    size169.push_back(0);
    tag[19] ^= 1;
    std::memcpy(&otherTag[4], &CLSID_ReverbFilter, 16);
    const Bad bad[] = {
        {"size 164", size164},
        {"size 169", size169},
        {"tag off by one bit", tag},
        {"another GUID as tag", otherTag},
        {"header cut short", std::vector<BYTE>(good.begin(), good.begin() + 10)},
        {"record cut short", std::vector<BYTE>(good.begin(), good.begin() + 100)},
        {"empty", {}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        ComPtr<IStream> stream = StreamOf(b.bytes);
        EXPECT_TRUE(FAILED(persist->Load(stream.get())));
        ExpectSame(before, Current(target));
        EXPECT_HR(S_FALSE, persist->IsDirty());
    }
    EXPECT_HR(E_FAIL, persist->Load(StreamOf(size164).get()));
    EXPECT_HR(E_FAIL, persist->Load(StreamOf(tag).get()));
    EXPECT_TRUE(editor.commands.empty());

    ComPtr<IStream> stream = StreamOf(good);
    ASSERT_HR(S_OK, persist->Load(stream.get()));
    ExpectSame(record, Current(target));
    EXPECT_HR(S_OK, persist->IsDirty());
    int stereo = -1;
    target->GetStereoOutput(&stereo);
    EXPECT_EQ(0, stereo);
    ASSERT_EQ(1u, editor.commands.size());
    EXPECT_EQ(static_cast<WPARAM>(WM_REVERB_PARAMS), editor.commands[0].wParam);
    ASSERT_TRUE(editor.commands[0].hasRecord);
    ExpectSame(record, editor.commands[0].record);
    EXPECT_HR(E_POINTER, persist->Load(nullptr));
    target->RegisterNotifyWindow(editor.handle(), 1);
}

// A stream written by something else: a name that fills its 72 bytes and a
// stereoOutput of neither 0 nor 1. The setting still loads; what the filter
// keeps and hands on has a terminated name and 0 or 1.
TEST_F(ControlTest, LoadTerminatesTheNameAndReadsStereoOutputAsZeroOrOne) {
    const ReverbParamsEx record = Distinct();
    std::vector<BYTE> bytes(SettingsStream::BYTES);
    SettingsStream::encode(record, bytes.data());
    EXPECT_EQ(0, std::memcmp(&bytes[4], &IID_IReverbControl, 16)) << "the tag is the interface's id";
    std::memset(&bytes[92], 'N', 72);
    bytes[164] = 5;

    ReverbFilter* target = nullptr;
    ComPtr<IBaseFilter> targetBase = CreateReverb(&target);
    ASSERT_HR(S_OK, targetBase.as<IPersistStream>(IID_IPersistStream)->Load(StreamOf(bytes).get()));
    const ReverbParamsEx loaded = Current(target);
    EXPECT_EQ(std::string(71, 'N'), loaded.params.name);
    EXPECT_EQ(0, std::memcmp(&record.params, &loaded.params, offsetof(ReverbParams, name)));
    EXPECT_EQ(1, loaded.stereoOutput);
    int stereo = -1;
    target->GetStereoOutput(&stereo);
    EXPECT_EQ(1, stereo);
}

// The editor runs on a thread of its own and calls back into the filter
// while it handles WM_REVERB_PARAMS: Load must not hold the lock then.
TEST_F(ControlTest, LoadNotifiesAnEditorOnAnotherThreadWithoutHoldingTheLock) {
    ReverbFilter* filter = nullptr;
    ComPtr<IBaseFilter> base = CreateReverb(&filter);
    const ReverbParamsEx record = Distinct();
    ComPtr<IStream> saved;
    CreateMemoryStream(saved);
    filter->SetParameter(ALL_PARAMS, &record);
    base.as<IPersistStream>(IID_IPersistStream)->Save(saved.get(), TRUE);
    const ReverbParamsEx defaults = [] {
        ReverbParamsEx r = {};
        r.params = FactoryPresets[0];
        r.stereoOutput = 1;
        return r;
    }();
    filter->SetParameter(ALL_PARAMS, &defaults);

    struct Editor {
        IReverbControl* control;
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD threadId = 0;
        HWND window = nullptr;
        ReverbParamsEx readBack = {};
        int notified = 0;
        static DWORD WINAPI Run(void* self) {
            auto* e = static_cast<Editor*>(self);
            NotifyWindow window;
            window.onCommand = [e](const NotifyWindow::Command& c) {
                if (LOWORD(c.wParam) != WM_REVERB_PARAMS) return;
                ++e->notified;
                e->control->GetParameters(ALL_PARAMS, &e->readBack);
            };
            e->window = window.handle();
            e->threadId = GetCurrentThreadId();
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
            SetEvent(e->ready);
            while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
            return 0;
        }
    } editor{filter};
    HANDLE thread = CreateThread(nullptr, 0, Editor::Run, &editor, 0, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(editor.ready, 5000));
    ASSERT_HR(S_OK, filter->RegisterNotifyWindow(editor.window, 0));

    LARGE_INTEGER zero = {};
    saved->Seek(zero, STREAM_SEEK_SET, nullptr);
    {
        Worker load([&] { return base.as<IPersistStream>(IID_IPersistStream)->Load(saved.get()); });
        ASSERT_TRUE(load.Wait(10000)) << "Load and the editor wait for each other";
        EXPECT_HR(S_OK, load.result());
    }
    EXPECT_EQ(1, editor.notified);
    ExpectSame(record, editor.readBack);

    filter->RegisterNotifyWindow(editor.window, 1);
    PostThreadMessageW(editor.threadId, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    CloseHandle(editor.ready);
}

TEST_F(ControlTest, LevelsAreTheEnginePeaksAndRestartAfterEachRead) {
    struct Case {
        const char* name;
        WORD tag;
        WORD channels;
    };
    const Case cases[] = {{"pcm16 stereo", WAVE_FORMAT_PCM, 2}, {"float mono", WAVE_FORMAT_IEEE_FLOAT, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbRig rig(MakeAudioType(c.tag, c.channels, 44100, c.tag == WAVE_FORMAT_PCM ? 16 : 32));
        float in[2] = {9, 9}, out[2] = {9, 9};
        EXPECT_HR(S_FALSE, rig.control()->GetLevels(in, 2, out, 2));
        EXPECT_EQ(0.0f, in[0]);
        EXPECT_EQ(0.0f, out[0]);

        ASSERT_HR(S_OK, rig.Connect());
        ASSERT_HR(S_OK, rig.Pause());
        const std::vector<BYTE> input = Signal(c.tag, c.channels, 3000);
        ASSERT_HR(S_OK, rig.Push(Buffer(input, 0, 100, true)));
        ReferenceEngine reference(c.tag, 44100, c.channels, 2);
        reference.Follow(rig.sink->Samples(), input);
        float expectIn[2], expectOut[2];
        reference.engine().readInputPeaks(expectIn, 2);
        reference.engine().readOutputPeaks(expectOut, 2);

        EXPECT_HR(S_FALSE, rig.control()->GetLevels(in, 2, out, 2));
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(expectIn[i], in[i]);
            EXPECT_EQ(expectOut[i], out[i]);
            EXPECT_GT(out[i], 0.0f);
        }
        EXPECT_EQ(c.channels == 2, in[1] > 0.0f);
        EXPECT_HR(S_FALSE, rig.control()->GetLevels(in, 2, out, 2));
        EXPECT_EQ(0.0f, in[0] + in[1] + out[0] + out[1]);
        EXPECT_HR(S_FALSE, rig.control()->GetLevels(nullptr, 2, nullptr, 2));
    }
}

}  // namespace
