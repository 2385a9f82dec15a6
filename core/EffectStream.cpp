/*
 * Drives the processing core for pull-model hosts. Hold takes one input buffer and a reference on
 * its keeper. Produce feeds that buffer to the core's Process over as many calls as the output
 * space needs, and once EndStream has been seen it plays the tail. Flush or Discard drop what
 * remains. Each piece's start is the last timed input's start plus the output frames produced
 * since then, converted at the input rate. newStream_ makes the first Process call after a start,
 * flush or finished tail a discontinuity, which sets the tail's length.
 */
#include "EffectStream.h"

namespace {

constexpr LONGLONG UNITS_PER_SECOND = 10000000;

// Counts whole frames in a byte count, giving 0 when the block align is 0 and capping at the
// largest LONG so the core's counts stay positive. For example, 1000 or 1001 bytes at a block of 4
// both give 250 frames.
LONG FramesIn(DWORD bytes, DWORD block) {
    const DWORD frames = block ? bytes / block : 0;
    return frames > 0x7fffffff ? 0x7fffffff : static_cast<LONG>(frames);
}

}  // namespace

EffectStream::EffectStream(LxReverbAM& core) : core_(core) {}

EffectStream::~EffectStream() { Release(); }

// started_ is set only on success, so the next call tries a failed start again.
HRESULT EffectStream::Start() {
    if (started_) return S_OK;
    const HRESULT hr = core_.StartStreaming();
    if (FAILED(hr)) return hr;
    started_ = true;
    return S_OK;
}

void EffectStream::Stop() {
    Flush();
    started_ = false;
}

void EffectStream::Release() {
    if (held_.keeper) {
        if (held_.letGo)
            held_.letGo(held_.keeper);
        else
            held_.keeper->Release();
    }
    held_ = Input();
    heldOffset_ = 0;
    pieceFlagsPending_ = false;
}

void EffectStream::Hold(const Input& input) {
    // Any buffer still held is given back before the new reference is taken, so at most one keeper
    // is referenced at a time.
    Release();
    if (input.keeper) input.keeper->AddRef();
    WAVEFORMATEX format = {};
    core_.GetMediaFormat(&format, 0);
    if (input.discontinuity) newStream_ = true;
    // A timed input moves the anchor and restarts the frame count, so later pieces are stamped
    // from this input's start.
    if (input.timed) {
        timed_ = true;
        anchor_ = input.start;
        frames_ = 0;
    }
    if (FramesIn(input.bytes, format.nBlockAlign) == 0 || !input.data) {
        // Nothing to play, but the keeper must still be given back.
        held_ = input;
        Release();
        return;
    }
    held_ = input;
    pieceFlagsPending_ = true;
    seenInput_ = true;
}

void EffectStream::EndStream() {
    if (!seenInput_) return;
    endPending_ = true;
    // With nothing held the tail can start at once; otherwise Produce starts it when the held
    // buffer is used up.
    if (!held_.data) {
        endPending_ = false;
        draining_ = true;
    }
}

void EffectStream::Flush() {
    Release();
    core_.DropTail();
    endPending_ = false;
    draining_ = false;
    seenInput_ = false;
    newStream_ = true;
}

bool EffectStream::HasOutput() const { return held_.data != nullptr || draining_; }

LONGLONG EffectStream::TimeAfter(int64_t frames) const {
    WAVEFORMATEX format = {};
    core_.GetMediaFormat(&format, 0);
    if (!format.nSamplesPerSec) return anchor_;
    // Whole seconds first: no overflow however long the stream runs.
    const int64_t rate = format.nSamplesPerSec;
    // At 48000 Hz, 72000 frames give 1 s (10,000,000 units) plus 24000 frames (5,000,000 units),
    // which is 15,000,000 units after the anchor.
    return anchor_ + frames / rate * UNITS_PER_SECOND + frames % rate * UNITS_PER_SECOND / rate;
}

HRESULT EffectStream::Produce(BYTE* out, DWORD capacity, Piece* piece) {
    *piece = Piece();
    WAVEFORMATEX in = {}, outFormat = {};
    if (core_.GetMediaFormat(&in, 0) != S_OK || core_.GetMediaFormat(&outFormat, 1) != S_OK) return E_UNEXPECTED;
    const DWORD inBlock = in.nBlockAlign, outBlock = outFormat.nBlockAlign;
    if (!inBlock || !outBlock) return E_UNEXPECTED;

    piece->timed = timed_;
    piece->start = TimeAfter(frames_);
    piece->syncPoint = pieceFlagsPending_;
    HRESULT hr = S_OK;
    // Each pass writes at most the frames that fit, so piece->bytes never passes capacity and the
    // unsigned difference cannot wrap. The loop ends when less than one output frame fits or
    // nothing is left to produce.
    while (capacity - piece->bytes >= outBlock && HasOutput()) {
        BYTE* target = out + piece->bytes;
        LONG outFrames = FramesIn(capacity - piece->bytes, outBlock);
        if (held_.data) {
            LONG inFrames = FramesIn(held_.bytes - heldOffset_, inBlock);
            hr = core_.Process(newStream_ ? PROCESS_DISCONTINUITY : PROCESS_CONTINUE, held_.data + heldOffset_,
                               &inFrames, target, &outFrames);
            if (FAILED(hr)) break;
            newStream_ = false;
            pieceFlagsPending_ = false;
            heldOffset_ += static_cast<DWORD>(inFrames) * inBlock;
            // A trailing partial frame can never be consumed.
            if (held_.bytes - heldOffset_ < inBlock || inFrames == 0) {
                // A pass that consumes no frames also ends the buffer, so a core that takes
                // nothing cannot keep the loop running. A pending end then turns into the tail.
                Release();
                if (endPending_) {
                    endPending_ = false;
                    draining_ = true;
                }
            }
        } else {
            hr = core_.Process(PROCESS_DRAIN, nullptr, nullptr, target, &outFrames);
            if (FAILED(hr)) break;
            if (hr == S_FALSE) {
                // The tail has played out: whatever comes next is a new stream.
                draining_ = false;
                seenInput_ = false;
                newStream_ = true;
                hr = S_OK;
            }
        }
        // Only whole frames are counted, both for this piece and for the time stamps of later
        // pieces.
        piece->bytes += static_cast<DWORD>(outFrames) * outBlock;
        frames_ += outFrames;
    }
    // Start and end go through the same conversion, so back-to-back pieces without a new anchor
    // join with no gap.
    piece->duration = TimeAfter(frames_) - piece->start;
    piece->more = HasOutput();
    return hr;
}

// Unlike Flush, Discard drops the tail and resets the stream flags only when a tail was pending or
// playing.
void EffectStream::Discard() {
    Release();
    if (endPending_ || draining_) {
        core_.DropTail();
        endPending_ = false;
        draining_ = false;
        seenInput_ = false;
        newStream_ = true;
    }
}
