/*
 * Runs the stored call on a thread of its own. Run keeps a ComInit alive there and stores the
 * call's result. The destructor waits for and closes that thread, and Abandon drops the handle so
 * the destructor no longer waits.
 */
#include "Worker.h"

#include "Graph.h"

Worker::Worker(std::function<HRESULT()> call) : call_(std::move(call)) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

Worker::~Worker() {
    if (!thread_) return;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
}

DWORD WINAPI Worker::Run(void* self) {
    auto* worker = static_cast<Worker*>(self);
    ComInit com;
    worker->result_ = worker->call_();
    return 0;
}

bool Worker::Wait(DWORD timeoutMs) { return thread_ && WaitForSingleObject(thread_, timeoutMs) == WAIT_OBJECT_0; }

void Worker::Abandon() {
    if (thread_) CloseHandle(thread_);
    thread_ = nullptr;
}
