// The registry of window objects: handles to objects, guarded by the kernel lock.
#include "win32/window_registry.h"

#include "win32/kernel.h"
#include "win32/kernel_object.h"

#include <algorithm>
#include <unordered_map>

namespace platform {
namespace {

using Registry = std::unordered_map<std::uintptr_t, std::shared_ptr<Window>>;

// Never destroyed: windows may still be looked up while the program's static objects end.
Registry& Windows()
{
    static auto* windows = new Registry;
    return *windows;
}

// Handles grow with each window and are never used again, so a stale handle finds nothing.
std::uintptr_t g_nextWindow = 0x10000;

std::uintptr_t Key(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

} // namespace

HWND RegisterWindow(const std::shared_ptr<Window>& w)
{
    std::lock_guard<std::mutex> lock(KernelLock());
    HWND h = reinterpret_cast<HWND>(g_nextWindow);
    g_nextWindow += 0x10;
    w->handle = h;
    Windows()[Key(h)] = w;
    return h;
}

void UnregisterWindow(HWND h)
{
    std::lock_guard<std::mutex> lock(KernelLock());
    Windows().erase(Key(h));
}

HWND FindThreadWindow(DWORD threadId, bool (*test)(const Window& w))
{
    std::lock_guard<std::mutex> lock(KernelLock());
    for (auto& [key, w] : Windows()) {
        if (w->threadId == threadId && test(*w))
            return w->handle;
    }
    return nullptr;
}

std::shared_ptr<Window> FindWindowObject(HWND h)
{
    if (!h)
        return nullptr;
    std::lock_guard<std::mutex> lock(KernelLock());
    auto it = Windows().find(Key(h));
    return it == Windows().end() ? nullptr : it->second;
}

std::vector<HWND> AllWindows()
{
    std::vector<std::uintptr_t> keys;
    {
        std::lock_guard<std::mutex> lock(KernelLock());
        for (auto& [key, w] : Windows())
            keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<HWND> out;
    for (std::uintptr_t key : keys)
        out.push_back(reinterpret_cast<HWND>(key));
    return out;
}

bool IsOwnerThread(HWND h)
{
    auto w = FindWindowObject(h);
    return w && w->threadId == GetCurrentThreadId();
}

} // namespace platform

BOOL IsWindow(HWND hWnd) { return platform::FindWindowObject(hWnd) ? TRUE : FALSE; }
