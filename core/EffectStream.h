#pragma once
// The streaming state that a pull-model host (a DMO's or a Media Foundation
// transform's) needs around the processing core: one input buffer held and
// consumed piece by piece, output filled across as many calls as it takes,
// each piece's time stamp derived from the input's start time and the frames
// before it, the tail after the end of a stream, and flush.
//
// Not locked: the adapter holds its own stream lock around every call.

#include <windows.h>

#include <cstdint>

#include "LxReverbAM.h"

class EffectStream {
public:
    // How a held buffer is given back once it has been consumed (or flushed):
    // called once with the keeper that came with it.
    typedef void (*LetGo)(IUnknown* keeper);

    struct Input {
        const BYTE* data = nullptr;
        DWORD bytes = 0;
        IUnknown* keeper = nullptr;  // Hold takes a reference: kept alive while the data is held
        LetGo letGo = nullptr;       // gives that reference back; null: keeper->Release()
        bool timed = false;
        LONGLONG start = 0;          // 100 ns units
        bool discontinuity = false;  // a new stream starts here
        bool syncPoint = false;
    };

    // What one Produce call wrote.
    struct Piece {
        DWORD bytes = 0;
        bool timed = false;
        LONGLONG start = 0;
        LONGLONG duration = 0;
        bool syncPoint = false;
        bool more = false;  // output remains for another call
    };

    explicit EffectStream(LxReverbAM& core);
    ~EffectStream();
    EffectStream(const EffectStream&) = delete;
    EffectStream& operator=(const EffectStream&) = delete;

    // Once the formats are set, before the first block: the engine afresh
    // for them and the whole setting. Later calls do nothing until Stop.
    HRESULT Start();
    // Formats changed or streaming ended: the next Start restarts the
    // engine. Drops the held input and the tail.
    void Stop();
    bool Started() const { return started_; }

    // Whether a new buffer can be taken: nothing held and no tail playing.
    bool Accepting() const { return !held_.keeper && !held_.data && !draining_; }
    // Holds the buffer (taking a reference on its keeper) until consumed.
    // A buffer that holds no whole frame is given back at once. The caller
    // has checked Accepting().
    void Hold(const Input& input);
    // The end of the stream: once the held input is consumed, the tail
    // plays. Without input since the last start, flush or tail, nothing.
    void EndStream();
    // Drops the held input and the tail; the next input starts a new stream.
    void Flush();
    // Whether a Produce call would write anything.
    bool HasOutput() const;

    // Writes as many whole output frames as fit into capacity bytes.
    HRESULT Produce(BYTE* out, DWORD capacity, Piece* piece);
    // Consumes what is held (or the tail) without writing it anywhere.
    void Discard();

private:
    void Release();
    LONGLONG TimeAfter(int64_t frames) const;

    LxReverbAM& core_;
    bool started_ = false;
    Input held_;
    DWORD heldOffset_ = 0;
    // The first piece of a stream sets the tail's length.
    bool newStream_ = true;
    bool pieceFlagsPending_ = false;  // the held buffer's sync point is still to be reported
    bool seenInput_ = false;          // input since the last start, flush or tail
    bool endPending_ = false;         // the tail follows the held input
    bool draining_ = false;
    // Time stamps: anchor_ is the start of the last timed input; frames_
    // counts the output frames since it.
    bool timed_ = false;
    LONGLONG anchor_ = 0;
    int64_t frames_ = 0;
};
