// A message box or file dialog that the view shows for an owner window: the run that waits for its answer.
#include "win32/kernel.h"
#include "win32/window_internal.h"

#include <memory>

namespace platform {
namespace {

// Nobody is left to answer a box or file dialog of `owner`: it, or a window above it (its parent or owner,
// up to the top), is gone, is being destroyed, or is a modal dialog whose run has ended (the main dialog at
// the program's end). False without an owner.
bool OwnerGone(HWND owner)
{
    for (HWND h = owner; h;) {
        auto w = FindWindowObject(h);
        if (!w || w->destroying || (w->dialog.modal && w->dialog.ended))
            return true;
        h = w->parent ? w->parent : w->owner;
    }
    return false;
}

} // namespace

void RunOwnedModal(HWND owner, const std::function<void(const std::function<bool()>& answered)>& show,
                   const std::function<void()>& takeDown)
{
    if (OwnerGone(owner))
        return;
    // Only the owner's own window waits for the answer: the windows above it, and those it owns, go on.
    HWND blocked = owner ? TopLevelOf(owner) : nullptr;
    bool disabled = blocked && IsWindowEnabled(blocked);
    if (disabled)
        EnableWindow(blocked, FALSE);
    auto answered = std::make_shared<bool>(false);
    DWORD tid = GetCurrentThreadId();
    show([answered, tid] {
        if (*answered)
            return false;
        *answered = true;
        WakeThread(tid);
        return true;
    });
    RunModalLoop([&] { return *answered || OwnerGone(owner); });
    if (!*answered) {
        *answered = true;
        takeDown();
    }
    if (disabled && IsWindow(blocked))
        EnableWindow(blocked, TRUE);
}

} // namespace platform
