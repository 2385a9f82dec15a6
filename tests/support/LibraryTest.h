#pragma once
// The fixture of tests that use LxReverb.dll as hosts do, through COM: the
// build tree's library registered for the whole suite (RegisteredLibrary),
// each test failing at once when it could not be.

#include "FrameworkTest.h"
#include "RegisteredLibrary.h"

class LibraryTest : public FrameworkTest {
protected:
    static void SetUpTestSuite() { library_ = new RegisteredLibrary(); }
    static void TearDownTestSuite() {
        delete library_;
        library_ = nullptr;
    }
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_HR(S_OK, library_->Result()) << "cannot register LxReverb.dll from the build tree";
    }

    static inline RegisteredLibrary* library_ = nullptr;
};
