// The key-state table that views keep current, and the characters that keys make.
#include "win32/window_internal.h"

#include <atomic>

namespace platform {
namespace {

// Per virtual key: bit 7 down, bit 0 toggled (Caps Lock and the like flip at each press).
std::atomic<unsigned char> g_keys[256];

constexpr unsigned char kDown = 0x80;
constexpr unsigned char kToggled = 0x01;

} // namespace

void SetKeyDown(int vk, bool down)
{
    if (vk < 0 || vk > 255)
        return;
    unsigned char v = g_keys[vk].load();
    if (down && !(v & kDown))
        v ^= kToggled;
    v = down ? (v | kDown) : (v & ~kDown);
    g_keys[vk].store(v);
}

void ResetKeyState()
{
    for (auto& k : g_keys)
        k.store(0);
}

// A US keyboard's characters.
char CharForKey(int vk)
{
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        return 0;
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<char>(shift ? vk : vk + 32);
    if (vk >= '0' && vk <= '9') {
        static const char shifted[] = ")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : static_cast<char>(vk);
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return static_cast<char>('0' + vk - VK_NUMPAD0);
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 0x1b;
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    case 0xC0: return shift ? '~' : '`';
    case 0xDB: return shift ? '{' : '[';
    case 0xDC: return shift ? '|' : '\\';
    case 0xDD: return shift ? '}' : ']';
    case 0xDE: return shift ? '"' : '\'';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    default: return 0;
    }
}

} // namespace platform

using namespace platform;

// Bit 15: the key is down; bit 0: toggled.
SHORT GetKeyState(int nVirtKey)
{
    if (nVirtKey < 0 || nVirtKey > 255)
        return 0;
    unsigned char v = g_keys[nVirtKey].load();
    SHORT r = 0;
    if (v & kDown)
        r = static_cast<SHORT>(0x8000);
    if (v & kToggled)
        r |= 1;
    return r;
}
