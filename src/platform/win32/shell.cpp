// The open-file dialog, dropped files, the clipboard, global memory blocks and help.
#include "win32/shell.h"

#include "platform/view/view.h"
#include "win32/controls.h"
#include "win32/kernel.h"
#include "win32/kernel_object.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <unistd.h>

namespace platform {
namespace {

// A GlobalAlloc block: its handle is its own address, and locks counts GlobalLock calls not yet
// matched by GlobalUnlock.
struct GlobalBlock {
    std::vector<char> data;
    int locks = 0;
};

struct DropData {
    std::vector<std::string> paths;
};

// Every live block, guarded by KernelLock; heap-allocated and never deleted, so it stays usable
// during static destruction.
std::set<GlobalBlock*>& Blocks()
{
    static auto* blocks = new std::set<GlobalBlock*>;
    return *blocks;
}

// A handle that is not in the set, such as one already freed, gives null.
GlobalBlock* FindBlock(HGLOBAL h)
{
    auto* b = static_cast<GlobalBlock*>(h);
    std::lock_guard<std::mutex> lock(KernelLock());
    return Blocks().count(b) ? b : nullptr;
}

struct ClipboardState {
    bool open = false;
    HGLOBAL data = nullptr; // owned by the clipboard
    std::string fallback;   // the text, for GetClipboardData when there is no view
};
ClipboardState& Clipboard()
{
    static auto* c = new ClipboardState;
    return *c;
}

// Per-thread error for CommDlgExtendedError, cleared at the start of each dialog.
thread_local DWORD t_commDlgError = 0;

// Reads text/pattern pairs of NUL-terminated strings up to an empty string:
// "Text\0*.txt\0All\0*.*\0\0" gives two pairs, and a last text with no pattern after it is
// dropped.
std::vector<std::pair<std::string, std::string>> ParseFilter(LPCSTR filter)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (!filter)
        return out;
    const char* p = filter;
    while (*p) {
        std::string text = p;
        p += text.size() + 1;
        if (!*p)
            break;
        std::string pattern = p;
        p += pattern.size() + 1;
        out.emplace_back(text, pattern);
    }
    return out;
}

// Runs fn at once when no UI thread is known or the caller is that thread; otherwise hands it to
// the UI thread and returns the fallback when RunOnThread reports failure.
template <typename R, typename F>
R OnUiThread(R fallback, F fn)
{
    DWORD ui = UiThread();
    if (ui == 0 || ui == GetCurrentThreadId())
        return fn();
    R result = fallback;
    if (!RunOnThread(ui, [&] { result = fn(); }))
        return fallback;
    return result;
}

// EmptyClipboard and SetClipboardData: the open clipboard holds `data` (null for none) with its `text`,
// the block it held before is freed, and the view's clipboard takes the text. False when the clipboard
// is not open.
bool PutOnClipboard(HGLOBAL data, const std::string& text)
{
    // The swap happens under KernelLock, but the old block is freed only after the lock is
    // released, because GlobalFree takes KernelLock itself through FindBlock and std::mutex is not
    // recursive; setting the block already held does not free it.
    HGLOBAL old;
    {
        std::lock_guard<std::mutex> lock(KernelLock());
        if (!Clipboard().open)
            return false;
        old = Clipboard().data;
        Clipboard().data = data;
        Clipboard().fallback = text;
    }
    if (old && old != data)
        GlobalFree(old);
    OnUiThread<int>(0, [&] {
        if (auto* v = view::CurrentView())
            v->SetClipboardText(text);
        return 0;
    });
    return true;
}

BOOL RunOpenFileDialog(LPOPENFILENAME ofn)
{
    auto* v = view::CurrentView();
    t_commDlgError = 0;
    if (!v || !ofn || !ofn->lpstrFile || ofn->nMaxFile == 0)
        return FALSE;
    // Ids tell requests apart, so EndFileDialog can name this one.
    static int nextId = 0;
    view::FileDialogRequest req;
    req.id = ++nextId;
    req.owner = ofn->hwndOwner;
    req.title = ofn->lpstrTitle ? ofn->lpstrTitle : "Open";
    req.filters = ParseFilter(ofn->lpstrFilter);
    // nFilterIndex is one-based; 0 selects the first pair.
    req.filterIndex = ofn->nFilterIndex == 0 ? 1 : static_cast<int>(ofn->nFilterIndex);
    req.initialFile = ofn->lpstrFile;
    req.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    req.fileMustExist = (ofn->Flags & OFN_FILEMUSTEXIST) != 0;
    struct Choice {
        bool chosen = false;
        std::string path;
    };
    // Without an answer (its owner went or ended: the program's end) it counts as cancelled.
    auto choice = std::make_shared<Choice>();
    RunOwnedModal(
        req.owner,
        [&](const std::function<bool()>& answered) {
            // The answer callback can outlive this frame, so it holds the shared Choice by value
            // and records the answer only when answered() is true.
            v->BeginOpenFileDialog(req, [choice, answered](bool ok, const std::string& p) {
                if (answered())
                    *choice = Choice{ok, p};
            });
        },
        [&] { v->EndFileDialog(req.id); });
    if (!choice->chosen)
        return FALSE;
    const std::string& path = choice->path;
    // The path needs room for its terminator: a 10-character path needs nMaxFile of at least 11.
    if (path.size() + 1 > ofn->nMaxFile) {
        t_commDlgError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    // For "/home/u/a.txt", slash is 7 and dot 9, so nFileOffset is 8 and nFileExtension 10; a dot
    // before the last slash, as in "/a.b/c", gives extension 0.
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    ofn->nFileOffset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
    ofn->nFileExtension =
        static_cast<WORD>((dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? 0 : dot + 1);
    if (!(ofn->Flags & OFN_NOCHANGEDIR) && slash != std::string::npos) {
        // A path directly under the root has slash 0, where substr would give an empty folder
        // name.
        std::string dir = slash == 0 ? "/" : path.substr(0, slash);
        if (::chdir(dir.c_str()) != 0) {
            // The choice stands even when the folder cannot become the current one.
        }
    }
    return TRUE;
}

} // namespace

// Windows without WS_EX_ACCEPTFILES ignore drops; the DropData travels in WPARAM as the HDROP and
// is deleted by DragFinish.
void DropFilesByUser(HWND h, const std::vector<std::string>& paths)
{
    auto w = FindWindowObject(h);
    if (!w || !(w->exStyle & WS_EX_ACCEPTFILES))
        return;
    auto* drop = new DropData{paths};
    PostMessage(h, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

} // namespace platform

using namespace platform;

BOOL GetOpenFileName(LPOPENFILENAME lpofn)
{
    // Runs the dialog on the UI thread when one is known; FALSE if handing it over fails.
    return OnUiThread<BOOL>(FALSE, [&] { return RunOpenFileDialog(lpofn); });
}

BOOL GetSaveFileName(LPOPENFILENAME lpofn) { return GetOpenFileName(lpofn); }

DWORD CommDlgExtendedError() { return t_commDlgError; }

void DragAcceptFiles(HWND hWnd, BOOL fAccept)
{
    // Changes the style through OnWindowThread; DropFilesByUser checks this bit.
    OnWindowThread<int>(hWnd, 0, [&](Window& w) {
        if (fAccept)
            w.exStyle |= WS_EX_ACCEPTFILES;
        else
            w.exStyle &= ~static_cast<DWORD>(WS_EX_ACCEPTFILES);
        return 0;
    });
}

// iFile 0xFFFFFFFF gives the number of paths and a null buffer or cch 0 the path's length;
// otherwise up to cch - 1 characters are copied and their count returned, so "abc" with cch 3
// gives "ab" and 2.
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch)
{
    auto* drop = reinterpret_cast<DropData*>(hDrop);
    if (!drop)
        return 0;
    if (iFile == 0xFFFFFFFFu)
        return static_cast<UINT>(drop->paths.size());
    if (iFile >= drop->paths.size())
        return 0;
    const std::string& p = drop->paths[iFile];
    if (!lpszFile || cch == 0)
        return static_cast<UINT>(p.size());
    std::size_t n = std::min(p.size(), static_cast<std::size_t>(cch - 1));
    std::memcpy(lpszFile, p.data(), n);
    lpszFile[n] = 0;
    return static_cast<UINT>(n);
}

void DragFinish(HDROP hDrop) { delete reinterpret_cast<DropData*>(hDrop); }

HGLOBAL GlobalAlloc(UINT uFlags, std::size_t dwBytes)
{
    auto* b = new GlobalBlock;
    b->data.assign(dwBytes, 0);
    (void)uFlags;
    std::lock_guard<std::mutex> lock(KernelLock());
    Blocks().insert(b);
    return b;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    GlobalBlock* b = FindBlock(hMem);
    if (!b)
        return nullptr;
    ++b->locks;
    // A zero-byte block has no data pointer to give, so its own address is returned to keep the
    // result non-null.
    return b->data.empty() ? static_cast<void*>(b) : b->data.data();
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    GlobalBlock* b = FindBlock(hMem);
    if (!b || b->locks == 0)
        return FALSE;
    // TRUE while other locks remain; FALSE once the count reaches 0 or when the block was not
    // locked.
    return --b->locks > 0 ? TRUE : FALSE;
}

// Frees the block whatever its lock count; gives null on success and the handle back when it is
// not a live block.
HGLOBAL GlobalFree(HGLOBAL hMem)
{
    GlobalBlock* b = FindBlock(hMem);
    if (!b)
        return hMem;
    {
        std::lock_guard<std::mutex> lock(KernelLock());
        Blocks().erase(b);
    }
    delete b;
    return nullptr;
}

std::size_t GlobalSize(HGLOBAL hMem)
{
    GlobalBlock* b = FindBlock(hMem);
    return b ? b->data.size() : 0;
}

// Only one opener at a time; the owner window is ignored.
BOOL OpenClipboard(HWND)
{
    std::lock_guard<std::mutex> lock(KernelLock());
    if (Clipboard().open)
        return FALSE;
    Clipboard().open = true;
    return TRUE;
}

BOOL CloseClipboard()
{
    std::lock_guard<std::mutex> lock(KernelLock());
    if (!Clipboard().open)
        return FALSE;
    Clipboard().open = false;
    return TRUE;
}

// Fails unless the clipboard is open; the block it held is freed.
BOOL EmptyClipboard() { return PutOnClipboard(nullptr, std::string()) ? TRUE : FALSE; }

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem)
{
    GlobalBlock* b = FindBlock(hMem);
    if (!b || (uFormat != CF_OEMTEXT && uFormat != CF_TEXT))
        return nullptr;
    // The text stops at the first NUL or the end of the block, whichever comes first; on success
    // the clipboard owns hMem.
    std::string text(b->data.data(), strnlen(b->data.data(), b->data.size()));
    return PutOnClipboard(hMem, text) ? hMem : nullptr;
}

// Works without OpenClipboard. Each call allocates a new block, which the clipboard then owns, and
// frees the one it held, so a handle from an earlier call or from SetClipboardData is no longer
// valid.
HANDLE GetClipboardData(UINT uFormat)
{
    if (uFormat != CF_OEMTEXT && uFormat != CF_TEXT)
        return nullptr;
    std::string text = OnUiThread<std::string>(std::string(), [] {
        auto* v = view::CurrentView();
        if (v)
            return v->GetClipboardText();
        std::lock_guard<std::mutex> lock(KernelLock());
        return Clipboard().fallback;
    });
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    HGLOBAL old;
    {
        std::lock_guard<std::mutex> lock(KernelLock());
        old = Clipboard().data;
        Clipboard().data = h;
    }
    if (old)
        GlobalFree(old);
    return h;
}

BOOL IsClipboardFormatAvailable(UINT format) { return format == CF_OEMTEXT || format == CF_TEXT; }

// The program has no help file: a help request does nothing and succeeds.
BOOL WinHelp(HWND, LPCSTR, UINT, ULONG_PTR) { return TRUE; }
