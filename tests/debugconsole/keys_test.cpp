// Keys pressed in the console reach the box as raw virtual-key bytes; Ctrl+C copies list lines.
#include "console_fixture.h"

namespace debugtest {
namespace {

using Bytes = std::vector<unsigned char>;

// A key with its modifiers, and the exact bytes the box must receive for it; empty means nothing
// at all.
struct KeyCase {
    UINT vk;
    bool shift, ctrl, alt;
    Bytes sent;
};

TEST_F(ConsoleTest, KeysGoToTheBoxAsRawBytesWhileTheLinkIsOpen)
{
    Connect();
    OpenConsole();
    // Shift+A sends the shift key's code before 'A'. F10, Ctrl+X, Ctrl alone and Alt+A send
    // nothing.
    std::vector<KeyCase> cases = {
        {'A', false, false, false, {0x41}},
        {'A', true, false, false, {0x10, 0x41}},
        {VK_RETURN, false, false, false, {0x0D}},
        {VK_BACK, false, false, false, {0x08}},
        {VK_TAB, false, false, false, {0x09}},
        {VK_ESCAPE, false, false, false, {0x1B}},
        {VK_LEFT, false, false, false, {0x25}},
        {VK_UP, false, false, false, {0x26}},
        {VK_RIGHT, false, false, false, {0x27}},
        {VK_DOWN, false, false, false, {0x28}},
        {VK_F10, false, false, false, {}},
        {VK_F11, false, false, false, {0x7A}},
        {VK_F12, false, false, false, {0x7B}},
        {'X', false, true, false, {}},
        {VK_CONTROL, false, false, false, {}},
        {'A', false, false, true, {}},
    };
    // Digits map to their own codes, so '0' to '9' send 0x30 to 0x39.
    for (UINT d = 0; d <= 9; ++d)
        cases.push_back({'0' + d, false, false, false, {static_cast<unsigned char>(0x30 + d)}});
    // F1 to F9 send 0x70 to 0x78.
    for (UINT f = 0; f <= 8; ++f)
        cases.push_back({VK_F1 + f, false, false, false, {static_cast<unsigned char>(0x70 + f)}});

    // Each key's bytes are written before the key returns; a stray byte would show in the next case.
    for (const KeyCase& c : cases) {
        Robot().Key(List(), c.vk, c.shift, c.ctrl, c.alt);
        // The read asks for exactly the expected count and waits 2000 ms only when bytes are due;
        // when none are due it returns at once and must come back empty.
        EXPECT_EQ(pty.Read(c.sent.size(), c.sent.empty() ? 0 : 2000), c.sent) << "key 0x" << std::hex << c.vk;
    }
    // A final short read catches any byte left over after the last case.
    EXPECT_EQ(pty.Read(0, 100), Bytes{});
    EXPECT_TRUE(Robot().Visible(Console())) << "Esc and Enter leave the console open";

    Disconnect();
    // With the link closed, the same keys must reach nothing on the port.
    Robot().Key(List(), 'A');
    Robot().Key(List(), VK_RETURN);
    EXPECT_EQ(pty.Read(0, 200), Bytes{}) << "nothing is sent while the link is closed";
}

struct CopyCase {
    const char* name;
    // The item clicked first sets the anchor that a shift-click or Ctrl+C copies from.
    int first;  // clicked
    int second; // shift-clicked, or -1
    bool keyInView;
    UINT vk;
    std::string copied;
};

// Copies every line between the anchor and the caret, in list order, each ending in CR LF.
TEST_F(ConsoleTest, CtrlCCopiesTheRunFromAnchorToCaret)
{
    OpenConsole();
    Connect();
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    BoxPrints(text);
    ASSERT_TRUE(WaitListCount(12));

    // The clipboard is seeded with "stale" before each copy, so a copy that places nothing shows
    // up as a change.
    auto setClipboard = [&](const std::string& s) { Robot().OnUi([&] { Robot().View().SetClipboardText(s); }); };
    setClipboard("stale");
    // Nothing is clicked yet, so Ctrl+C has no anchor and empties the clipboard.
    Robot().Key(List(), 'C', false, true);
    EXPECT_EQ(Robot().Clipboard(), "") << "no anchor: nothing placed, the clipboard emptied";

    const std::string fiveToTen = "line 5\r\nline 6\r\nline 7\r\nline 8\r\nline 9\r\nline 10\r\n";
    const CopyCase cases[] = {
        {"5 then shift 10", 5, 10, false, 'C', fiveToTen},
        {"10 then shift 5", 10, 5, false, 'C', fiveToTen},
        {"one line, focus in the view", 3, -1, true, 'C', "line 3\r\n"},
        {"ctrl with keypad 3", 7, -1, false, VK_NUMPAD3, "line 7\r\n"},
    };
    for (const CopyCase& c : cases) {
        setClipboard("stale");
        Robot().ClickItem(List(), c.first);
        if (c.second >= 0)
            Robot().ClickItem(List(), c.second, true);
        // Focus in the text view copies the list's run too, and Ctrl with keypad 3 copies like
        // Ctrl+C.
        Robot().Key(c.keyInView ? View() : List(), c.vk, false, true);
        EXPECT_EQ(Robot().Clipboard(), c.copied) << c.name;
    }
    EXPECT_EQ(pty.Read(0, 100), Bytes{}) << "Ctrl keys send nothing";
}

} // namespace
} // namespace debugtest
