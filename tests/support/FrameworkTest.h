#pragma once
// The fixture of every test that makes framework objects: each test ends
// with as many live framework objects as it began, and in the heap-check run
// with its heaps intact. HRESULTs print as hex.

#include <gtest/gtest.h>

#include "Graph.h"
#include "HeapCheck.h"
#include "Unknown.h"

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeapCheck::Begin();
        liveAtStart_ = CBaseObject::ObjectsActive();
    }
    void TearDown() override {
        EXPECT_EQ(liveAtStart_, CBaseObject::ObjectsActive()) << "framework objects outlived the test";
        EXPECT_EQ("", HeapCheck::End()) << "heap check";
    }

    ComInit com_;
    LONG liveAtStart_ = 0;
};

struct Hr {
    HRESULT value;
    bool operator==(const Hr& other) const { return value == other.value; }
};
inline std::ostream& operator<<(std::ostream& out, const Hr& hr) {
    return out << "0x" << std::hex << static_cast<unsigned long>(hr.value) << std::dec;
}
#define EXPECT_HR(expected, actual) EXPECT_EQ(Hr{static_cast<HRESULT>(expected)}, Hr{static_cast<HRESULT>(actual)})
#define ASSERT_HR(expected, actual) ASSERT_EQ(Hr{static_cast<HRESULT>(expected)}, Hr{static_cast<HRESULT>(actual)})
