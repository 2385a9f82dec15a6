// The persisted setting's bytes, read and written without the platform.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <cstring>
#include <vector>

#include "SettingsStream.h"

namespace {

using SettingsStream::Status;

ReverbParamsEx Record() {
    ReverbParamsEx r;
    std::memset(&r, 0, sizeof r);
    const int32_t fields[18] = {50, INT_MIN, INT_MAX, 25, -1, 7, 0x01020304, 0, -0x01020304,
                                0, -25, 2, 8, -50, 3, 100, -100, 0};
    std::memcpy(&r.params, fields, sizeof fields);
    std::strcpy(r.params.name, "Saved");
    r.params.name[71] = 'z';  // bytes after the NUL travel too
    r.stereoOutput = 1;
    return r;
}

std::vector<uint8_t> Encoded(const ReverbParamsEx& r) {
    std::vector<uint8_t> bytes(SettingsStream::BYTES);
    SettingsStream::encode(r, bytes.data());
    return bytes;
}

TEST(SettingsStream, LayoutIsLittleEndianAfterTheTaggedHeader) {
    const std::vector<uint8_t> bytes = Encoded(Record());
    const uint8_t header[20] = {168,  0,    0,    0,    0xeb, 0xe3, 0xb0, 0x2f, 0x83, 0x78,
                                0xae, 0x45, 0x81, 0xfc, 0x1e, 0x2b, 0x48, 0x92, 0xc6, 0x08};
    EXPECT_EQ(0, std::memcmp(header, bytes.data(), 20));
    const uint8_t field6[4] = {0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(0, std::memcmp(field6, &bytes[20 + 4 * 6], 4));
    const uint8_t field1[4] = {0x00, 0x00, 0x00, 0x80};  // INT_MIN
    EXPECT_EQ(0, std::memcmp(field1, &bytes[20 + 4 * 1], 4));
    EXPECT_EQ(0, std::memcmp("Saved", &bytes[92], 6));
    EXPECT_EQ('z', bytes[163]);
    EXPECT_EQ(1, bytes[164]);
}

TEST(SettingsStream, RoundTripKeepsEveryByte) {
    const ReverbParamsEx r = Record();
    ReverbParamsEx back;
    ASSERT_EQ(Status::OK, SettingsStream::parse(Encoded(r).data(), SettingsStream::BYTES, &back));
    EXPECT_EQ(0, std::memcmp(&r, &back, sizeof r));
}

TEST(SettingsStream, RefusesWhatIsNoSetting) {
    const std::vector<uint8_t> good = Encoded(Record());
    std::vector<uint8_t> size164 = good, tag = good, longer = good;
    size164[0] = 164;
    tag[19] ^= 1;
    longer.push_back(0xff);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Status expected;
    };
    const Case cases[] = {
        {"empty", {}, Status::TRUNCATED},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 19), Status::TRUNCATED},
        {"header alone", std::vector<uint8_t>(good.begin(), good.begin() + 20), Status::TRUNCATED},
        {"record cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), Status::TRUNCATED},
        {"size 164", size164, Status::WRONG_HEADER},
        {"tag off by one bit", tag, Status::WRONG_HEADER},
        {"bytes after the setting", longer, Status::OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbParamsEx out;
        std::memset(&out, 0x5a, sizeof out);
        const ReverbParamsEx before = out;
        EXPECT_EQ(c.expected, SettingsStream::parse(c.bytes.data(), c.bytes.size(), &out));
        if (c.expected != Status::OK) {
            EXPECT_EQ(0, std::memcmp(&before, &out, sizeof out));
        }
    }
    EXPECT_EQ(Status::TRUNCATED, SettingsStream::parse(nullptr, 168, nullptr));
}

// A name that fills all 72 bytes would send a reader past the record.
TEST(SettingsStream, NameWithoutNulEndsAtItsLastByte) {
    std::vector<uint8_t> bytes = Encoded(Record());
    std::memset(&bytes[92], 'A', 72);
    ReverbParamsEx r;
    ASSERT_EQ(Status::OK, SettingsStream::parse(bytes.data(), bytes.size(), &r));
    EXPECT_EQ(std::string(71, 'A'), r.params.name);
    EXPECT_EQ(0, r.params.name[71]);
}

TEST(SettingsStream, StereoOutputReadsAsZeroOrOne) {
    const struct {
        int32_t stored;
        int32_t read;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {-1, 1}, {INT_MIN, 1}, {INT_MAX, 1}, {256, 1}};
    for (const auto& c : cases) {
        ReverbParamsEx r = Record();
        r.stereoOutput = c.stored;
        ReverbParamsEx back;
        ASSERT_EQ(Status::OK, SettingsStream::parse(Encoded(r).data(), SettingsStream::BYTES, &back));
        EXPECT_EQ(c.read, back.stereoOutput) << "stored " << c.stored;
    }
}

}  // namespace
