/*
 * Converts text between the layer's byte strings and QString. Layer text is read as UTF-8 with a
 * Latin-1 fallback and written as UTF-8. Line ends change between "\r\n" and "\n". A fixed table
 * maps the upper half of code page 437 both ways, and WithoutMnemonics drops '&' markers.
 */
#include "platform/view/qt/qt_text.h"

#include <QStringDecoder>

#include <array>

namespace platform::view::qt {
namespace {

// Code page 437, bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

} // namespace

QString FromLayerText(const std::string& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // If any byte sequence is not valid UTF-8, the whole string is read again as Latin-1, which
    // cannot fail: each byte becomes one character.
    if (!utf8.hasError())
        return s;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToLayerText(const QString& text) { return text.toUtf8().toStdString(); }

QString FromLayerLines(const std::string& bytes)
{
    // "\r\n" ends a line; a "\r" alone (one half of it, come early) shows nothing.
    QString s = FromLayerText(bytes);
    // Every '\r' goes, so "a\r\nb" becomes "a\nb".
    s.remove(QChar('\r'));
    return s;
}

std::string ToLayerLines(const QString& text)
{
    QString s = text;
    // Paragraph separators become line ends first; then each "\n" gets its "\r", so "a\nb" becomes
    // "a\r\nb".
    s.replace(QChar::ParagraphSeparator, QChar('\n'));
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return ToLayerText(s);
}

QString FromCp437(const std::string& bytes)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (unsigned char c : bytes)
        out.append(c < 0x80 ? QChar(c) : QChar(kCp437High[c - 0x80]));
    return out;
}

std::string ToCp437(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar ch : text) {
        char16_t u = ch.unicode();
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        // A character missing from the table becomes '?'. The search walks the table's 128 entries
        // in order.
        char found = '?';
        for (std::size_t i = 0; i < kCp437High.size(); ++i) {
            if (kCp437High[i] == u) {
                found = static_cast<char>(0x80 + i);
                break;
            }
        }
        out.push_back(found);
    }
    return out;
}

QString WithoutMnemonics(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The '&' is skipped and the next character is kept as it is, so "&&" gives "&" and
        // "&File" gives "File". A '&' at the end stays.
        if (text[i] == QChar('&') && i + 1 < text.size())
            ++i;
        out.append(text[i]);
    }
    return out;
}

} // namespace platform::view::qt
