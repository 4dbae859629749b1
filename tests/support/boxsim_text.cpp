/*
 * Produces repeatable test data for the simulated box, namely seeded random bytes and console
 * text, and the short names its messages use for loaders and line parts.
 */
#include "support/boxsim.h"

#include <random>

namespace support {

// With the same size and seed, the bytes are the same on every run of one build, because the
// generator starts from the seed each time.
Bytes RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(byte(random));
    return out;
}

// Each line is "line N: " followed by 0 to 60 random bytes and then CRLF. For example, a count of
// 2 gives exactly two CRLF-ended lines, numbered 0 and 1, with any byte but CR or LF inside.
std::string ConsoleLines(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(0, 60);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string out;
    for (int line = 0; line < count; ++line) {
        out += "line " + std::to_string(line) + ": ";
        for (int n = length(random); n > 0; --n) {
            int b = byte(random);
            if (b == '\r' || b == '\n')
                b = 0; // keep the line count exact
            out += static_cast<char>(b);
        }
        out += "\r\n";
    }
    return out;
}

const char* BoxLoaderName(BoxLoader loader)
{
    switch (loader) {
    case BoxLoader::Old:
        return "old";
    case BoxLoader::V3:
        return "v3";
    case BoxLoader::V4:
        return "v4";
    }
    // A value outside the listed enumerators falls out of the switch and is named "?".
    return "?";
}

const char* BoxPartName(BoxPart part)
{
    switch (part) {
    case BoxPart::Console:
        return "console";
    case BoxPart::Hello:
        return "hello";
    case BoxPart::Answer:
        return "answer";
    case BoxPart::Progress:
        return "progress";
    case BoxPart::Final:
        return "final";
    case BoxPart::Header:
        return "header";
    case BoxPart::Go:
        return "go";
    case BoxPart::Block:
        return "block";
    case BoxPart::Sum:
        return "sum";
    case BoxPart::Verdict:
        return "verdict";
    case BoxPart::Ready:
        return "ready";
    }
    // As in BoxLoaderName, an unlisted value gives "?".
    return "?";
}

} // namespace support
