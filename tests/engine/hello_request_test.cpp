// The loader's hello, its acceptance by data kind and direction, and the front parts of the requests.
#include "engine/datakinds.h"
#include "engine/loader.h"
#include "engine/protocol.h"
#include "engine/seriallink.h"
#include "support/pty.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// One ParseHello input: the bytes, the expected return (1 for a hello, 0 for none) and the byte
// expected in the output, which is the last of the three.
struct HelloCase {
    Bytes bytes;
    int found;
    BYTE announced;
};

// Only the final three bytes are judged. In {0x03, 0x04, 0x30, 0x0D} the trailing CR leaves 0x04
// 0x30 0x0D at the end, so it is no hello. Leading console bytes such as 0x41 0x42 do no harm.
TEST(ParseHello, LastThreeBytesDecide)
{
    const HelloCase cases[] = {
        {{0x41, 0x42, 0x03, 0x04, 0x30}, 1, 0x30},
        {{0x20, 0x10, 0xF2}, 1, 0xF2},
        {{0x03, 0x10, 0x42}, 1, 0x42},
        {{0x20, 0x04, 0x31}, 1, 0x31},
        {{0x03, 0x04, 0x30, 0x0D}, 0, 0},
        {{0x04, 0x30}, 0, 0},
        {{0x03, 0x04, 0x33}, 0, 0},
        {{0x03, 0x05, 0x30}, 0, 0},
        {{0x02, 0x04, 0x30}, 0, 0},
        {{}, 0, 0},
    };
    for (const HelloCase& c : cases) {
        // The preset 0x77 lets the check below show that ParseHello writes nothing when it finds
        // no hello.
        BYTE out = 0x77;
        EXPECT_EQ(ParseHello(static_cast<int>(c.bytes.size()), c.bytes.data(), &out), c.found);
        EXPECT_EQ(out, c.found ? c.announced : 0x77) << "the result is left alone without a hello";
    }
    // Every combination of accepted values is a hello.
    for (BYTE first : {0x03, 0x20})
        for (BYTE second : {0x04, 0x10})
            for (BYTE third : {0x30, 0x20, 0xF2, 0x31, 0x32, 0x40, 0x41, 0x42}) {
                BYTE bytes[3] = {first, second, third}, out = 0;
                EXPECT_EQ(ParseHello(3, bytes, &out), 1);
                EXPECT_EQ(out, third);
            }
}

// The acceptance table: columns kinds 0 1 2 3 7 8 (either direction), kinds 4 and 6 download,
// kinds 4 and 6 upload, kind 5 (either direction); 0 = ignored.
TEST(AcceptHello, TableOverEveryByteKindAndDirection)
{
    // Each announced byte maps to the loader value expected in four columns: 0 for every kind
    // other than KIND_SATCODX, KIND_KEYDATA and KIND_STILL_IMAGE, 1 and 2 for KIND_SATCODX or
    // KIND_KEYDATA downloading and uploading, and 3 for KIND_STILL_IMAGE. For example, 0x32 yields
    // LOADER_V3 for a still image, LOADER_OLD for a KIND_KEYDATA upload and 0 for a program kind.
    const std::map<BYTE, std::vector<BYTE>> table = {
        {0x20, {LOADER_OLD, LOADER_OLD, LOADER_OLD, 0}},
        {0xF2, {LOADER_OLD, LOADER_OLD, LOADER_OLD, 0}},
        {0x30, {LOADER_V3, 0, LOADER_V3, 0}},
        {0x31, {0, LOADER_V3, LOADER_V3, 0}},
        {0x32, {0, 0, LOADER_OLD, LOADER_V3}},
        {0x40, {LOADER_V4, 0, LOADER_V4, 0}},
        {0x41, {0, LOADER_V4, LOADER_V4, 0}},
        {0x42, {0, 0, LOADER_OLD, LOADER_V4}},
    };
    for (const auto& [announced, row] : table) {
        // Kinds 0 to 8 in both directions cover every pair, so a kind that the table does not name
        // still has to give the column 0 value.
        for (int kind = 0; kind <= 8; ++kind) {
            for (int direction = 0; direction <= 1; ++direction) {
                int column = 0;
                if (kind == KIND_SATCODX || kind == KIND_KEYDATA)
                    column = direction == DIRECTION_DOWNLOAD ? 1 : 2;
                else if (kind == KIND_STILL_IMAGE)
                    column = 3;
                EXPECT_EQ(AcceptHello(announced, kind, direction), row[column])
                    << std::hex << int(announced) << " kind " << kind << " direction " << direction;
            }
        }
    }
}

// An open link whose reception task stands aside, so that the test reads what is written.
class RequestTest : public ::testing::Test {
protected:
    // The link opens the pty's slave under the name com1, so Open must succeed before its fields
    // are set. The fixed loader and busy flag keep the reception side from taking the bytes the
    // test reads back.
    void SetUp() override
    {
        support::DeviceFolder::Link("com1", pty.SlavePath());
        ASSERT_TRUE(link.Open());
        link.m_byLoader = LOADER_OLD;
        link.m_bBusy = TRUE;
    }

    // The first read waits up to 2 s for the expected count. The second read of 0 bytes for 30 ms
    // gathers anything extra, so a request longer than expected fails the comparison.
    Bytes Sent(BYTE loader, BYTE direction, BYTE kind, const BYTE* header, BYTE baud, std::size_t want)
    {
        SendRequest(loader, direction, kind, header, &link, baud);
        Bytes got = pty.Read(want, 2000);
        Bytes more = pty.Read(0, 30);
        got.insert(got.end(), more.begin(), more.end());
        return got;
    }

    support::PtyPair pty;
    CSerialLink link;
};

TEST_F(RequestTest, FrontPartsByteForByte)
{
    // The expected downloads show how much of this header each loader sends: 3.0 sends four bytes
    // after 'C' 'D', 4.0 sends all five, and the old loader's front is the four bytes alone.
    const BYTE header[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
    struct Case {
        BYTE loader, direction, kind, baud;
        Bytes expected;
    };
    // Uploads begin 'C' 'U' (0x43 0x55), then a region byte and three 0xFF. LOADER_V4 puts an
    // extra 0x00 first, which gives 7 bytes against 3.0's 6. The old loader's upload is 'C' 'Z'
    // followed by the baud byte.
    const Case cases[] = {
        {LOADER_V4, DIRECTION_UPLOAD, KIND_BOOT_ONLY, 4, {0x43, 0x55, 0x00, 0x1F, 0xFF, 0xFF, 0xFF}},
        {LOADER_V3, DIRECTION_UPLOAD, KIND_DATA_ONLY, 0, {0x43, 0x55, 0x2F, 0xFF, 0xFF, 0xFF}},
        {LOADER_V3, DIRECTION_UPLOAD, KIND_PROGRAM_ONLY, 0, {0x43, 0x55, 0x4F, 0xFF, 0xFF, 0xFF}},
        {LOADER_V4, DIRECTION_UPLOAD, KIND_PROGRAM_ALL, 1, {0x43, 0x55, 0x00, 0x7F, 0xFF, 0xFF, 0xFF}},
        {LOADER_V3, DIRECTION_UPLOAD, KIND_KEYDATA, 0, {0x43, 0x55, 0x20, 0xFF, 0xFF, 0xFF}},
        // Kinds without a region of their own.
        {LOADER_V3, DIRECTION_UPLOAD, KIND_SATCODX, 0, {0x43, 0x55, 0x00, 0xFF, 0xFF, 0xFF}},
        {LOADER_V4, DIRECTION_UPLOAD, KIND_VODOV, 0, {0x43, 0x55, 0x00, 0x00, 0xFF, 0xFF, 0xFF}},
        {LOADER_OLD, DIRECTION_UPLOAD, KIND_KEYDATA, 2, {0x43, 0x5A, 0x02}},
        {LOADER_V3, DIRECTION_DOWNLOAD, KIND_PROGRAM_ONLY, 4, {0x43, 0x44, 0x11, 0x22, 0x33, 0x44}},
        {LOADER_V4, DIRECTION_DOWNLOAD, KIND_PROGRAM_ONLY, 4, {0x43, 0x44, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {LOADER_OLD, DIRECTION_DOWNLOAD, KIND_BOOT_ONLY, 2, {0x11, 0x22, 0x33, 0x44}},
    };
    for (const Case& c : cases) {
        // Only downloads carry a header; uploads pass nullptr.
        EXPECT_EQ(Sent(c.loader, c.direction, c.kind, c.direction == DIRECTION_DOWNLOAD ? header : nullptr, c.baud,
                       c.expected.size()),
                  c.expected)
            << "loader " << std::hex << int(c.loader) << " direction " << int(c.direction) << " kind " << int(c.kind);
    }
}

} // namespace
