// Keys, code page 437, file filters, list changes and mnemonics: the view's conversions.
#include "platform/view/qt/qt_items.h"
#include "platform/view/qt/qt_keys.h"
#include "platform/view/qt/qt_modal.h"
#include "platform/view/qt/qt_text.h"
#include "win32/user.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::view::qt;

// Qt's key and its modifiers map to the key's virtual key, not to the character typed. Keypad keys
// get codes apart from their main-keyboard twins, punctuation gets the code of its key, and an
// unknown key gives 0.
TEST(QtKeys, QtKeysBecomeTheWindowsVirtualKeys)
{
    // One Qt key press and the virtual key expected for it.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int vk;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, 'A'},
        {Qt::Key_Z, Qt::ShiftModifier, 'Z'},
        {Qt::Key_0, Qt::NoModifier, '0'},
        {Qt::Key_Exclam, Qt::ShiftModifier, '1'}, // the key of the character, not the character
        {Qt::Key_ParenRight, Qt::ShiftModifier, '0'},
        {Qt::Key_7, Qt::KeypadModifier, 0x67},
        {Qt::Key_Asterisk, Qt::KeypadModifier, VK_MULTIPLY},
        {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN},
        {Qt::Key_F1, Qt::NoModifier, VK_F1},
        {Qt::Key_F10, Qt::NoModifier, VK_F10},
        {Qt::Key_F12, Qt::NoModifier, VK_F12},
        {Qt::Key_Left, Qt::NoModifier, VK_LEFT},
        {Qt::Key_Down, Qt::NoModifier, VK_DOWN},
        {Qt::Key_Return, Qt::NoModifier, VK_RETURN},
        {Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE},
        {Qt::Key_Backtab, Qt::ShiftModifier, VK_TAB},
        {Qt::Key_Backspace, Qt::NoModifier, VK_BACK},
        {Qt::Key_Space, Qt::NoModifier, VK_SPACE},
        {Qt::Key_Shift, Qt::ShiftModifier, VK_SHIFT},
        {Qt::Key_Control, Qt::ControlModifier, VK_CONTROL},
        {Qt::Key_Alt, Qt::AltModifier, VK_MENU},
        {Qt::Key_Delete, Qt::NoModifier, VK_DELETE},
        {Qt::Key_Minus, Qt::NoModifier, 0xBD},
        {Qt::Key_Question, Qt::ShiftModifier, 0xBF},
        {Qt::Key_unknown, Qt::NoModifier, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyFor(c.key, c.modifiers), c.vk) << "Qt key 0x" << std::hex << c.key;
}

TEST(QtText, CodePage437RoundTripsAndMarksWhatItCannotHold)
{
    std::string all;
    // Every byte value but zero, so the round trip covers the whole code page.
    for (int i = 1; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // Each byte decodes to one character and encodes back to the same byte.
    EXPECT_EQ(ToCp437(FromCp437(all)), all);
    EXPECT_EQ(FromCp437("caf\x82 \xB0\xDB"), QString::fromUtf8("café ░█"));
    EXPECT_EQ(ToCp437(QString::fromUtf8("Grüße ±")), "Gr\x81\xE1" "e \xF1");
    // A character that code page 437 lacks becomes '?'.
    EXPECT_EQ(ToCp437(QString::fromUtf8("€")), "?");
}

TEST(QtText, WindowTextsAndLines)
{
    // Text that is valid UTF-8 decodes as UTF-8.
    EXPECT_EQ(FromLayerText("/tmp/j\xC3\xB6rg.bin"), QString::fromUtf8("/tmp/jörg.bin")) << "UTF-8 paths";
    // Otherwise each byte becomes one character, so 0xE9 reads as 'é'.
    EXPECT_EQ(FromLayerText("\xE9t\xE9"), QString::fromUtf8("été")) << "other bytes one by one";
    // CR LF and a lone CR both end a line, and the trailing line end leaves no empty line.
    EXPECT_EQ(FromLayerLines("a\r\nb\r"), QStringLiteral("a\nb"));
    EXPECT_EQ(ToLayerLines(QStringLiteral("a\nb")), "a\r\nb");
    // A single '&' is dropped, "&&" becomes '&', and a '&' at the very end stays.
    EXPECT_EQ(WithoutMnemonics(QStringLiteral("&Load && Go&")), QStringLiteral("Load & Go&"));
}

// Each description is kept as written and followed by its patterns. The patterns are split at ';',
// every letter becomes a bracket of both cases while digits and '?' stay, and "*.*" becomes "*".
TEST(QtModal, FileFiltersKeepTheirTextAndMatchEveryLetterCase)
{
    auto filters = NameFilters({{"Image Files (*.BIN;*.SDX)", "*.BIN;*.SDX"},
                                {"All Files", "*.*"},
                                {"*.BIN;*.Dat", "*.bin;*.BIN;*.dat"},
                                {"Dumps", "dump_?.b1n"}});
    ASSERT_EQ(filters.size(), 4);
    EXPECT_EQ(filters[0], QStringLiteral("Image Files (*.BIN;*.SDX) (*.[bB][iI][nN] *.[sS][dD][xX])"));
    EXPECT_EQ(filters[1], QStringLiteral("All Files (*)"));
    // "*.bin" and "*.BIN" give the same bracket pattern, so it appears once.
    EXPECT_EQ(filters[2], QStringLiteral("*.BIN;*.Dat (*.[bB][iI][nN] *.[dD][aA][tT])")) << "one pattern per name";
    EXPECT_EQ(filters[3], QStringLiteral("Dumps ([dD][uU][mM][pP]_?.[bB]1[nN])"));
}

// FindItemChange names the single operation that turns the shown list into the current one. It
// gives Insert and Remove with an index and a count, Shift with the count dropped from the front
// (the rest appended), Reset when the lists share nothing, and None when they are equal.
TEST(QtItems, TheChangesSinceTheListWasShownAreFoundWithFewOperations)
{
    using V = Items;
    // One pair of lists and the change expected between them.
    struct Case {
        V shown, now;
        ItemChange::Kind kind;
        int index;
        int count;
    };
    const Case cases[] = {
        {{"a", "b"}, {"a", "b", "c"}, ItemChange::Insert, 2, 1},
        {{"a", "b"}, {"x", "a", "b"}, ItemChange::Insert, 0, 1},
        {{"a", "b", "d", "e"}, {"a", "b", "c", "d", "e"}, ItemChange::Insert, 2, 1},
        {{"a"}, {"a", "a"}, ItemChange::Insert, 1, 1},
        {{"a"}, {"a", "b", "c", "d"}, ItemChange::Insert, 1, 3},
        {{}, {"a", "b"}, ItemChange::Insert, 0, 2},
        {{"a", "b", "c"}, {"b", "c"}, ItemChange::Remove, 0, 1},
        {{"a", "b", "c"}, {"a", "b"}, ItemChange::Remove, 2, 1},
        {{"a", "b", "c", "d"}, {"a", "c", "d"}, ItemChange::Remove, 1, 1},
        {{"a", "b"}, {}, ItemChange::Remove, 0, 2},
        // A console's list: the oldest lines leave, the newest come.
        {{"1", "2", "3", "4"}, {"3", "4", "5", "6", "7"}, ItemChange::Shift, 0, 2},
        {{"1", "2", "3"}, {"3", "4", "5"}, ItemChange::Shift, 0, 2},
        {{"a", "a", "b"}, {"a", "b", "a"}, ItemChange::Shift, 0, 1},
        {{"a", "b"}, {"x", "y"}, ItemChange::Reset, 0, 0},
        {{"1", "2", "3"}, {"4", "5", "6"}, ItemChange::Reset, 0, 0},
        {{"a"}, {"a"}, ItemChange::None, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.shown) + " -> " + ::testing::PrintToString(c.now));
        ItemChange change = FindItemChange(c.shown, c.now);
        EXPECT_EQ(change.kind, c.kind);
        EXPECT_EQ(change.index, c.index);
        EXPECT_EQ(change.count, c.count);
        // The widget, following the operations, shows the layer's items.
        V shown = c.shown;
        V widget = c.shown;
        FollowItems(shown, c.now,
                    {[&](int i, const V& texts) { widget.insert(widget.begin() + i, texts.begin(), texts.end()); },
                     [&](int i, int count) { widget.erase(widget.begin() + i, widget.begin() + i + count); },
                     [&](const V& all) { widget = all; }});
        EXPECT_EQ(shown, c.now);
        EXPECT_EQ(widget, c.now);
    }
}

} // namespace
