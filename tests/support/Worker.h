#pragma once
// Runs a call on a thread of its own (in COM's multithreaded apartment), so
// that a test can wait for it with a limit or show that it is still waiting.

#include <windows.h>

#include <functional>

class Worker {
public:
    explicit Worker(std::function<HRESULT()> call);
    ~Worker();  // waits for the call to end
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // True once the call has returned.
    bool Wait(DWORD timeoutMs);
    // Gives up on a call that never ends (its thread is left behind).
    void Abandon();
    // E_PENDING until the call returns.
    HRESULT result() const { return result_; }

private:
    static DWORD WINAPI Run(void* self);
    std::function<HRESULT()> call_;
    volatile HRESULT result_ = E_PENDING;
    HANDLE thread_;
};
