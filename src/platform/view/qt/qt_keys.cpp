/*
 * Translates Qt key codes into Windows virtual keys and feeds presses and releases to the layer as
 * window messages. VirtualKeyFor tries keypad keys first when the keypad modifier is set, then
 * letters, digits, function keys and named keys, and finally US punctuation; it returns 0 when
 * nothing matches. RouteKey updates the layer's key-state table for the modifiers and the key
 * itself before it builds and routes the message, so handlers reading key states see this press.
 * It then reports whether the layer took the key.
 */
#include "platform/view/qt/qt_keys.h"

#include "win32/kernel.h"
#include "win32/window_internal.h"

#include <QKeyEvent>

namespace platform::view::qt {
namespace {

constexpr int kVkLeftWindows = 0x5B;
constexpr int kVkApps = 0x5D;
constexpr int kVkSnapshot = 0x2C;
constexpr int kVkScroll = 0x91;
constexpr int kVkOemPlus = 0xBB;
constexpr int kVkOemComma = 0xBC;
constexpr int kVkOemMinus = 0xBD;
constexpr int kVkOemPeriod = 0xBE;

// Punctuation and shifted characters of a US keyboard, by the key that makes them.
int PunctuationKey(int key)
{
    // A shifted and an unshifted symbol on the same key give one virtual key, so ':' and ';' both
    // return the same value.
    switch (key) {
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return kVkOemPlus;
    case Qt::Key_Comma:
    case Qt::Key_Less: return kVkOemComma;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return kVkOemMinus;
    case Qt::Key_Period:
    case Qt::Key_Greater: return kVkOemPeriod;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 0xDE;
    // Shifted digit-row symbols give their digit key: Shift+1 ('!') becomes '1'.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
    }
}

int KeypadKey(int key)
{
    // Keypad digits map in order, so Key_7 with the keypad modifier gives VK_NUMPAD0 + 7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return VK_NUMPAD0 + (key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    // Both period and comma on the keypad count as its decimal key.
    case Qt::Key_Period:
    case Qt::Key_Comma: return VK_DECIMAL;
    case Qt::Key_Slash: return VK_DIVIDE;
    case Qt::Key_Enter: return VK_RETURN;
    default: return 0;
    }
}

int NamedKey(int key)
{
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Meta: return kVkLeftWindows;
    case Qt::Key_Menu: return kVkApps;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return kVkSnapshot;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return kVkScroll;
    default: return 0;
    }
}

// Sets all three modifiers from the event's flags alone, not from earlier presses and releases, so
// the table follows what Qt reports now.
void SyncModifiers(Qt::KeyboardModifiers modifiers)
{
    SetKeyDown(VK_SHIFT, (modifiers & Qt::ShiftModifier) != 0);
    SetKeyDown(VK_CONTROL, (modifiers & Qt::ControlModifier) != 0);
    SetKeyDown(VK_MENU, (modifiers & Qt::AltModifier) != 0);
}

} // namespace

int VirtualKeyFor(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Keypad keys are tried first so keypad digits and operators don't fall to the main digit row.
    // A keypad key with no entry here, such as Home, falls through to the checks below.
    if (modifiers & Qt::KeypadModifier) {
        if (int vk = KeypadKey(qtKey))
            return vk;
    }
    // Letters map by offset and are the same with or without Shift: Key_C gives 'C'.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    // Function keys map by offset: Key_F5 gives VK_F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    if (int vk = NamedKey(qtKey))
        return vk;
    return PunctuationKey(qtKey);
}

bool RouteKey(HWND target, const QKeyEvent& event)
{
    bool down = event.type() == QEvent::KeyPress;
    int vk = VirtualKeyFor(event.key(), event.modifiers());
    // With no virtual key, the key-state table is left untouched and Qt's control handles the key.
    if (vk == 0)
        return false;
    SyncModifiers(event.modifiers());
    bool alt = (event.modifiers() & Qt::AltModifier) != 0;
    bool control = (event.modifiers() & Qt::ControlModifier) != 0;
    // Alt itself counts as an Alt press even when the flags don't show it, so its own press and
    // release become system key messages.
    if (vk == VK_MENU)
        alt = true;
    // F10 alone is also a system key, and Control turns either case back into an ordinary message:
    // Alt+F gives WM_SYSKEYDOWN, Ctrl+Alt+F gives WM_KEYDOWN.
    bool sys = (alt || vk == VK_F10) && !control;
    // Set after SyncModifiers, so for a modifier key its own press or release decides its state,
    // whatever the flags say.
    SetKeyDown(vk, down);
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // lParam: repeat count 1, the context bit for Alt, the previous state for a repeat, the transition on release.
    LPARAM lParam = 1;
    if (alt)
        lParam |= 1 << 29;
    // A release sets bits 30 and 31; a held key's repeats set only bit 30.
    if (!down)
        lParam |= static_cast<LPARAM>(0xC0000000u);
    else if (event.isAutoRepeat())
        lParam |= 1 << 30;
    MSG msg{target, message, static_cast<WPARAM>(vk), lParam, GetTickCount(), {0, 0}};
    RouteKeyMessage(msg);
    // True unless KeyLeftForView, asked after the routing, reports that the layer left this key.
    return !KeyLeftForView();
}

// Passing no flags marks Shift, Control and Alt up; other keys keep their state.
void ReleaseModifierKeys() { SyncModifiers(Qt::NoModifier); }

} // namespace platform::view::qt
