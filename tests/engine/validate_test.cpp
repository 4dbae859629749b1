// Image validation: every kind and loader generation, the header bytes, and the file left at its start.
#include "engine/datakinds.h"
#include "engine/loader.h"
#include "engine/validate.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Image {
    std::size_t size;
    // Each patch overwrites the pattern at its offset, so a rule's marker bytes can sit anywhere
    // in the file.
    std::vector<std::pair<std::size_t, Bytes>> patches; // bytes at an offset
};

struct Case {
    const char* name;
    BYTE loader;
    int kind;
    Image image;
    int valid;
    // The rules of the 3.0 and old loaders fill 4 bytes, so their fifth byte stays 0.
    Bytes header; // the header's 5 bytes when valid
};

// Byte i is i * 7 + 3, wrapping modulo 256: byte 0 is 3, byte 1 is 10, byte 37 is 6.
Bytes Pattern(std::size_t size)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<unsigned char>(i * 7 + 3);
    return b;
}

std::string WriteImage(const support::TempFolder& folder, const Image& image)
{
    Bytes bytes = Pattern(image.size);
    for (const auto& [offset, patch] : image.patches)
        std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<long>(offset));
    // Every case rewrites the same "image.bin" in the one folder.
    return folder.WriteFile("image.bin", std::string(bytes.begin(), bytes.end()));
}

// Bytes of the pattern at an offset (the header that a rule reads from the file).
Bytes At(std::size_t offset, std::size_t count)
{
    // For example, At(0x1FD0, 4) is the pattern's bytes 8144 to 8147: the bytes a rule copies from
    // that offset of an unpatched file.
    Bytes b = Pattern(offset + count);
    return Bytes(b.begin() + static_cast<long>(offset), b.end());
}

Bytes Padded(Bytes b)
{
    // A shorter header is zero-filled to 5 bytes, matching the zeroed buffer the test passes.
    b.resize(5, 0);
    return b;
}

TEST(ValidateImage, RulesByKindAndLoader)
{
    const Bytes satco = {'S', 'A', 'T', 'C', 'O', 'D', 'X'};
    // Most rules come in pairs: a size or marker that passes, and one just outside it (one byte
    // over, the wrong marker, a file too short to hold it). For example, "v3 program short" has
    // 167 bytes, one short of the 4 read at offset 164.
    const Case cases[] = {
        // Old loader.
        {"old boot 8192", LOADER_OLD, KIND_BOOT_ONLY, {8192, {}}, 1, Padded(At(0x1FD0, 4))},
        {"old boot 8193", LOADER_OLD, KIND_BOOT_ONLY, {8193, {}}, 0, {}},
        {"old program max", LOADER_OLD, KIND_PROGRAM_ONLY, {983040, {}}, 1, Padded(At(983036, 4))},
        {"old program over", LOADER_OLD, KIND_PROGRAM_ONLY, {983041, {}}, 0, {}},
        {"old program 8192", LOADER_OLD, KIND_PROGRAM_ONLY, {8192, {}}, 0, {}},
        {"old program 3 bytes", LOADER_OLD, KIND_PROGRAM_ONLY, {3, {}}, 0, {}},
        {"old program 0 bytes", LOADER_OLD, KIND_PROGRAM_ONLY, {0, {}}, 0, {}},
        {"old keydata BA B0", LOADER_OLD, KIND_KEYDATA, {16384, {{0, {0xBA, 0xB0}}}}, 1, {0x37, 0x22, 0x72, 0x01, 0}},
        {"old keydata 65536", LOADER_OLD, KIND_KEYDATA, {65536, {{0, {0x82, 0x02}}}}, 0, {}},
        {"old data", LOADER_OLD, KIND_DATA_ONLY, {131072, {}}, 0, {}},
        {"old satcodx", LOADER_OLD, KIND_SATCODX, {100, {{0, satco}}}, 0, {}},
        {"old brindock", LOADER_OLD, KIND_BRINDOCK, {100, {}}, 0, {}},
        {"old vodov", LOADER_OLD, KIND_VODOV, {100, {}}, 0, {}},
        // 3.0: header 4 bytes, region byte 0.
        {"v3 boot 1A", LOADER_V3, KIND_BOOT_ONLY, {131072, {{131072 - 11, {0x1A}}}}, 1,
         Padded({0x1A, At(131062, 3)[0], At(131062, 3)[1], At(131062, 3)[2]})},
        {"v3 boot 2A", LOADER_V3, KIND_BOOT_ONLY, {131072, {{131072 - 11, {0x2A}}}}, 0, {}},
        {"v3 boot 131073", LOADER_V3, KIND_BOOT_ONLY, {131073, {{131073 - 11, {0x1A}}}}, 0, {}},
        {"v3 data", LOADER_V3, KIND_DATA_ONLY, {262144, {{1, {0x37}}}}, 1, {0x2F, 0xFF, 0xF0, 0x37, 0}},
        {"v3 data 196608", LOADER_V3, KIND_DATA_ONLY, {196608, {}}, 0, {}},
        {"v3 program 4x", LOADER_V3, KIND_PROGRAM_ONLY, {200, {{164, {0x45, 1, 2, 3}}}}, 1, {0x45, 1, 2, 3, 0}},
        {"v3 program 5x", LOADER_V3, KIND_PROGRAM_ONLY, {200, {{164, {0x55}}}}, 0, {}},
        {"v3 program short", LOADER_V3, KIND_PROGRAM_ONLY, {167, {{164, {0x45}}}}, 0, {}},
        {"v3 program all", LOADER_V3, KIND_PROGRAM_ALL, {131072, {{131072 - 11, {0x1A}}}}, 0, {}},
        {"v3 still image", LOADER_V3, KIND_STILL_IMAGE, {1000, {}}, 0, {}},
        {"v3 satcodx", LOADER_V3, KIND_SATCODX, {100, {{0, satco}}}, 1, {0x80, 0, 0, 0, 0}},
        {"v3 satcodx lower", LOADER_V3, KIND_SATCODX, {100, {{0, {'S', 'A', 'T', 'C', 'O', 'D', 'x'}}}}, 0, {}},
        {"v3 satcodx short", LOADER_V3, KIND_SATCODX, {6, {{0, {'S', 'A', 'T', 'C', 'O', 'D'}}}}, 0, {}},
        {"v3 keydata 82 02", LOADER_V3, KIND_KEYDATA, {65536, {{0, {0x82, 0x02}}}}, 1, {0x20, 0, 0, 0, 0}},
        {"v3 keydata BA B1", LOADER_V3, KIND_KEYDATA, {16384, {{0, {0xBA, 0xB1}}}}, 0, {}},
        {"v3 brindock", LOADER_V3, KIND_BRINDOCK, {10, {}}, 1, {0xFE, 0, 0, 0, 0}},
        {"v3 vodov empty", LOADER_V3, KIND_VODOV, {0, {}}, 1, {0x80, 0, 0, 0, 0}},
        // 4.0: header 5 bytes, region byte 1.
        {"v4 boot", LOADER_V4, KIND_BOOT_ONLY, {131072, {{131072 - 12, {0x00, 0x1A}}}}, 1,
         {0x00, 0x1A, At(131062, 3)[0], At(131062, 3)[1], At(131062, 3)[2]}},
        {"v4 boot 2x", LOADER_V4, KIND_BOOT_ONLY, {131072, {{131072 - 11, {0x2A}}}}, 0, {}},
        {"v4 data", LOADER_V4, KIND_DATA_ONLY, {524288, {{1, {0x37}}}}, 1, {0x00, 0x2F, 0xFF, 0xF0, 0x37}},
        {"v4 program byte 165", LOADER_V4, KIND_PROGRAM_ONLY, {300, {{164, {0x77, 0x41, 1, 2, 3}}}}, 1,
         {0x77, 0x41, 1, 2, 3}},
        {"v4 program byte 164", LOADER_V4, KIND_PROGRAM_ONLY, {300, {{164, {0x41, 0x77}}}}, 0, {}},
        {"v4 satcodx", LOADER_V4, KIND_SATCODX, {7, {{0, satco}}}, 1, {0, 0x80, 0, 0, 0}},
        {"v4 keydata BA B0", LOADER_V4, KIND_KEYDATA, {16384, {{0, {0xBA, 0xB0}}}}, 1, {0, 0x20, 0, 0, 0}},
        {"v4 brindock", LOADER_V4, KIND_BRINDOCK, {10, {}}, 1, {0, 0xFE, 0, 0, 0}},
        {"v4 still image", LOADER_V4, KIND_STILL_IMAGE, {10, {}}, 0, {}},
    };
    support::TempFolder folder("varnel-validate");
    for (const Case& c : cases) {
        std::string path = WriteImage(folder, c.image);
        CFile image;
        ASSERT_TRUE(image.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite));
        // Zeroed, so a valid case's trailing bytes compare as 0. Invalid cases skip the header
        // check.
        BYTE header[5] = {};
        EXPECT_EQ(ValidateImageForKind(c.loader, c.kind, &image, header), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(Bytes(header, header + 5), c.header) << c.name;
        }
        // The file is back at its start.
        BYTE first = 0;
        // Validation must leave the file at its start. An empty file reads 0 bytes; any other
        // reads 1.
        EXPECT_EQ(image.Read(&first, 1), c.image.size ? 1u : 0u) << c.name;
        if (c.image.size) {
            // The first byte is the pattern's 3, unless a patch at offset 0 changed it (such as
            // 0xBA or 'S').
            Bytes expected = Pattern(1);
            for (const auto& [offset, patch] : c.image.patches) {
                if (offset == 0)
                    expected[0] = patch[0];
            }
            EXPECT_EQ(first, expected[0]) << c.name;
        }
        image.Close();
    }
}

TEST(ValidateImage, AFileLongerThanTheSizeFieldIsRefused)
{
    // The request carries the size in 4 bytes: 4 GiB and more would be announced by the low 32 bits alone.
    // Sparse files, of kinds that take any size.
    struct Case {
        BYTE loader;
        int kind;
        std::uint64_t size;
        int valid;
    };
    const Case cases[] = {
        {LOADER_V3, KIND_BRINDOCK, 0xFFFFFFFFull, 1},
        {LOADER_V3, KIND_BRINDOCK, (1ull << 32) + 30000, 0},
        {LOADER_V4, KIND_VODOV, 1ull << 32, 0},
    };
    support::TempFolder folder("varnel-validate");
    // One empty file is resized for each case; the unwritten range takes no disk space.
    std::string path = folder.WriteFile("big.bin", "");
    for (const Case& c : cases) {
        std::filesystem::resize_file(path, c.size);
        CFile image;
        ASSERT_TRUE(image.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite));
        BYTE header[5] = {};
        EXPECT_EQ(ValidateImageForKind(c.loader, c.kind, &image, header), c.valid) << c.size;
    }
}

} // namespace
