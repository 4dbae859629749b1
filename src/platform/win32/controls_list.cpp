// Combo boxes (drop-down lists) and list boxes (with extended selection).
#include "win32/controls.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Item count as an int, so it compares directly with the signed indices that the list state and
// the messages use, where -1 means none.
int Count(const Window& w) { return static_cast<int>(w.list.items.size()); }

// Serves both the text and the text-length messages. It returns the item's length without the NUL,
// or -1 for an index outside 0..count-1. With a non-null buffer it also copies the text and its
// terminator, so the buffer must hold length + 1 bytes. A zero buffer only measures.
LRESULT CopyItem(const Window& w, int index, LPARAM buffer)
{
    if (index < 0 || index >= Count(w))
        return -1;
    const std::string& s = w.list.items[static_cast<std::size_t>(index)];
    if (buffer)
        std::memcpy(reinterpret_cast<char*>(buffer), s.c_str(), s.size() + 1);
    return static_cast<LRESULT>(s.size());
}

// Inserts the text, storing a null pointer as an empty item, and keeps the parallel selected flags
// and the saved indices in step. Returns the position actually used.
int InsertAt(Window& w, int index, const char* text, bool sorted)
{
    std::string s = text ? text : "";
    auto& items = w.list.items;
    if (sorted) {
        // Sorted insertion ignores the caller's index and places the string after every equal
        // item, in byte-wise std::string order. For example, with "a","c","c", a new "c" goes to
        // 3. upper_bound assumes the items are already in that order.
        index = static_cast<int>(std::upper_bound(items.begin(), items.end(), s) - items.begin());
    } else if (index < 0 || index > Count(w)) {
        // Any index outside 0..count, including -1, appends.
        index = Count(w);
    }
    items.insert(items.begin() + index, s);
    // There is one selected flag per item, so the flag is inserted at the same position as a
    // cleared flag.
    w.list.selected.insert(w.list.selected.begin() + index, false);
    // Saved indices at or after the insertion point move down by one so that they keep naming the
    // same item. Inserting at 2 turns a curSel of 2 into 3 and leaves 1 alone. Negative indices
    // (none) are skipped by the guards below.
    auto shift = [index](int& v) {
        if (v >= index)
            ++v;
    };
    if (w.list.curSel >= 0)
        shift(w.list.curSel);
    if (w.list.anchor >= 0)
        shift(w.list.anchor);
    if (w.list.caret >= 0)
        shift(w.list.caret);
    return index;
}

// Removes one item and its flag and returns the new count, or -1 for an index out of range.
LRESULT DeleteAt(Window& w, int index)
{
    if (index < 0 || index >= Count(w))
        return -1;
    w.list.items.erase(w.list.items.begin() + index);
    w.list.selected.erase(w.list.selected.begin() + index);
    int count = Count(w);
    // Indices past the removed item drop by one. An index that named the removed last item moves
    // to the new last item: with 5 items, deleting 4 turns a caret of 4 into 3. An index equal to
    // a middle position stays and now names the item that followed.
    auto fix = [index, count](int& v) {
        if (v < 0)
            return;
        if (v > index)
            --v;
        else if (v == index && v >= count)
            v = count - 1;
    };
    // A deleted current selection is cleared to -1 rather than moved to a neighbour, while the
    // anchor and the caret are adjusted by fix.
    if (w.list.curSel == index)
        w.list.curSel = -1;
    else
        fix(w.list.curSel);
    fix(w.list.anchor);
    fix(w.list.caret);
    // Keeps the top index inside the shortened list; an emptied list gets 0.
    if (w.list.topIndex > 0 && w.list.topIndex >= count)
        w.list.topIndex = count > 0 ? count - 1 : 0;
    return count;
}

void Reset(Window& w)
{
    // Value-initialises the whole list state: the items, the flags and every saved index return to
    // ListState's defaults.
    w.list = ListState{};
}

// This style decides where selection lives: in the per-item flags with an anchor and a caret, or
// in the single curSel.
bool Extended(const Window& w) { return (w.style & LBS_EXTENDEDSEL) != 0; }

// A top index within the items (0 for an empty list).
int ClampTop(const Window& w, int index) { return std::clamp(index, 0, std::max(Count(w) - 1, 0)); }

} // namespace

// Combo-box procedure. Each message that changes the items notifies the view with Change::Items
// after the edit. Selection set by message notifies only the view, never the parent. Messages not
// handled here go to DefWindowProc.
LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(h);
    if (!w)
        return 0;
    switch (msg) {
    case CB_ADDSTRING: {
        // With CBS_SORT the string goes to its sorted place, otherwise it is appended. The result
        // is the index used.
        LRESULT r = InsertAt(*w, -1, reinterpret_cast<const char*>(lParam), (w->style & CBS_SORT) != 0);
        NotifyView(h, Change::Items);
        return r;
    }
    case CB_INSERTSTRING: {
        // A wParam of -1, or any index past the end, appends, as InsertAt decides.
        LRESULT r = InsertAt(*w, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false);
        NotifyView(h, Change::Items);
        return r;
    }
    case CB_DELETESTRING: {
        LRESULT r = DeleteAt(*w, static_cast<int>(wParam));
        NotifyView(h, Change::Items);
        return r;
    }
    case CB_RESETCONTENT:
        Reset(*w);
        NotifyView(h, Change::Items);
        return 0;
    case CB_GETCOUNT: return Count(*w);
    case CB_GETCURSEL: return w->list.curSel;
    case CB_SETCURSEL: {
        // Going through LONG_PTR makes a wParam of -1 become -1. Any index out of range clears the
        // selection and the call returns CB_ERR.
        int i = static_cast<int>(static_cast<LONG_PTR>(wParam));
        w->list.curSel = (i >= 0 && i < Count(*w)) ? i : -1;
        NotifyView(h, Change::Selection);
        return w->list.curSel >= 0 ? w->list.curSel : CB_ERR;
    }
    case CB_GETLBTEXT: return CopyItem(*w, static_cast<int>(wParam), lParam);
    case CB_GETLBTEXTLEN: return CopyItem(*w, static_cast<int>(wParam), 0);
    case CB_SHOWDROPDOWN:
    // No drop-down list is kept open, so showing it does nothing and it always reads as closed.
    case CB_GETDROPPEDSTATE: return 0;
    // The combo box's text is its selected item; with no selection it reads as empty.
    case WM_GETTEXTLENGTH: return w->list.curSel >= 0 ? CopyItem(*w, w->list.curSel, 0) : 0;
    case WM_GETTEXT: {
        if (!lParam || wParam == 0)
            return 0;
        std::string s = w->list.curSel >= 0 ? w->list.items[static_cast<std::size_t>(w->list.curSel)] : "";
        // Cuts the text to wParam - 1 characters so the NUL fits. A 4-byte buffer and the item
        // "hello" give "hel" and a result of 3.
        std::size_t n = std::min(s.size(), static_cast<std::size_t>(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), s.data(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_LEFT || wParam == VK_RIGHT) {
            // Up and Left step back, Down and Right step forward, clamped to the ends of the list.
            int step = (wParam == VK_UP || wParam == VK_LEFT) ? -1 : 1;
            int next = std::clamp(w->list.curSel + step, 0, Count(*w) - 1);
            // Only a real move goes through ComboSelectByUser, so the parent gets CBN_SELCHANGE
            // only when the selection changes.
            if (Count(*w) > 0 && next != w->list.curSel)
                ComboSelectByUser(h, next);
        }
        return 0;
    case WM_SETFOCUS:
        NotifyParent(h, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        NotifyParent(h, CBN_KILLFOCUS);
        return 0;
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

// Selection made by the user. Unlike CB_SETCURSEL, it also sends CBN_SELCHANGE to the parent.
// Disabled controls and indices out of range are ignored.
void ComboSelectByUser(HWND h, int index)
{
    auto w = FindWindowObject(h);
    if (!w || !w->enabled || index < 0 || index >= Count(*w))
        return;
    w->list.curSel = index;
    NotifyView(h, Change::Selection);
    NotifyParent(h, CBN_SELCHANGE);
}

// List-box procedure. Item messages work as in the combo box; selection messages split on
// Extended, with the caret and the flags in extended mode and curSel otherwise.
LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(h);
    if (!w)
        return 0;
    switch (msg) {
    case LB_ADDSTRING: {
        LRESULT r = InsertAt(*w, -1, reinterpret_cast<const char*>(lParam), (w->style & LBS_SORT) != 0);
        NotifyView(h, Change::Items);
        return r;
    }
    case LB_INSERTSTRING: {
        // The LONG_PTR cast keeps -1 as -1, so the item is appended.
        LRESULT r = InsertAt(*w, static_cast<int>(static_cast<LONG_PTR>(wParam)), reinterpret_cast<const char*>(lParam), false);
        NotifyView(h, Change::Items);
        return r;
    }
    case LB_DELETESTRING: {
        LRESULT r = DeleteAt(*w, static_cast<int>(wParam));
        NotifyView(h, Change::Items);
        return r;
    }
    case LB_RESETCONTENT:
        Reset(*w);
        NotifyView(h, Change::Items);
        return 0;
    case LB_GETCOUNT: return Count(*w);
    case LB_GETTEXT: return CopyItem(*w, static_cast<int>(wParam), lParam);
    case LB_GETTEXTLEN: return CopyItem(*w, static_cast<int>(wParam), 0);
    case LB_GETCURSEL:
        // In extended mode the caret, that is the focus item, answers for the current selection.
        if (Extended(*w))
            return w->list.caret >= 0 ? w->list.caret : LB_ERR;
        return w->list.curSel >= 0 ? w->list.curSel : LB_ERR;
    case LB_SETCURSEL: {
        int i = static_cast<int>(static_cast<LONG_PTR>(wParam));
        // Extended-selection boxes refuse this message; their selection changes through LB_SETSEL,
        // LB_SELITEMRANGEEX and clicks.
        if (Extended(*w))
            return LB_ERR;
        w->list.curSel = (i >= 0 && i < Count(*w)) ? i : -1;
        // The caret follows the single selection, so keyboard moves start from it.
        w->list.caret = w->list.curSel;
        NotifyView(h, Change::Selection);
        return w->list.curSel >= 0 ? w->list.curSel : LB_ERR;
    }
    case LB_GETANCHORINDEX: return w->list.anchor >= 0 ? w->list.anchor : LB_ERR;
    case LB_SETANCHORINDEX: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= Count(*w))
            return LB_ERR;
        // Only the index is stored; no view notification is sent.
        w->list.anchor = i;
        return LB_OKAY;
    }
    case LB_GETCARETINDEX: return w->list.caret >= 0 ? w->list.caret : LB_ERR;
    case LB_SETCARETINDEX: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= Count(*w))
            return LB_ERR;
        w->list.caret = i;
        NotifyView(h, Change::Selection);
        return LB_OKAY;
    }
    case LB_GETSEL: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= Count(*w))
            return LB_ERR;
        // Extended boxes read the item's flag, while single-selection boxes compare the index with
        // curSel.
        return Extended(*w) ? (w->list.selected[static_cast<std::size_t>(i)] ? 1 : 0) : (w->list.curSel == i ? 1 : 0);
    }
    case LB_SETSEL: {
        // The index comes in lParam and the new state in wParam. An index of -1 applies the state
        // to every item.
        int i = static_cast<int>(static_cast<LONG_PTR>(lParam));
        if (!Extended(*w))
            return LB_ERR;
        if (i == -1) {
            std::fill(w->list.selected.begin(), w->list.selected.end(), wParam != 0);
        } else {
            if (i < 0 || i >= Count(*w))
                return LB_ERR;
            w->list.selected[static_cast<std::size_t>(i)] = wParam != 0;
        }
        NotifyView(h, Change::Selection);
        return LB_OKAY;
    }
    case LB_SELITEMRANGEEX: {
        int a = static_cast<int>(wParam), b = static_cast<int>(lParam);
        // The order of the bounds chooses the action: (2,5) selects items 2 to 5, and (5,2) clears
        // them. Both bounds are clipped to the list, and this message applies whatever the style.
        bool on = b >= a;
        int lo = std::min(a, b), hi = std::max(a, b);
        for (int i = std::max(lo, 0); i <= hi && i < Count(*w); ++i)
            w->list.selected[static_cast<std::size_t>(i)] = on;
        NotifyView(h, Change::Selection);
        return LB_OKAY;
    }
    case LB_GETSELCOUNT:
        if (!Extended(*w))
            return LB_ERR;
        return std::count(w->list.selected.begin(), w->list.selected.end(), true);
    case LB_GETSELITEMS: {
        if (!Extended(*w))
            return LB_ERR;
        // lParam must point to at least wParam ints. The loop fills them with the indices of
        // selected items in ascending order and returns how many it wrote.
        int* out = reinterpret_cast<int*>(lParam);
        int n = 0;
        for (int i = 0; i < Count(*w) && n < static_cast<int>(wParam); ++i)
            if (w->list.selected[static_cast<std::size_t>(i)])
                out[n++] = i;
        return n;
    }
    case LB_GETTOPINDEX: return w->list.topIndex;
    case LB_SETTOPINDEX:
        // Clamped to 0..count-1 by ClampTop.
        w->list.topIndex = ClampTop(*w, static_cast<int>(wParam));
        NotifyView(h, Change::Selection);
        return LB_OKAY;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN) {
            // Moves start from the caret in extended mode and from curSel otherwise. No selection
            // (-1) counts as 0, so Down first goes to 1 and Up to 0.
            int from = Extended(*w) ? w->list.caret : w->list.curSel;
            int next = std::clamp((from < 0 ? 0 : from) + (wParam == VK_UP ? -1 : 1), 0, Count(*w) - 1);
            if (Count(*w) > 0) {
                // The high bit of GetKeyState means Shift is held. With Shift, the move extends a
                // range from the anchor, as a shift-click does.
                bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
                ListBoxClickByUser(h, next, shift, false);
            }
        }
        return 0;
    case WM_SETFOCUS:
        // Focus notifications reach the parent only with LBS_NOTIFY.
        if (w->style & LBS_NOTIFY)
            NotifyParent(h, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (w->style & LBS_NOTIFY)
            NotifyParent(h, LBN_KILLFOCUS);
        return 0;
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

// Applies a click at index. In extended mode, Shift with an anchor selects the range from the
// anchor to index and moves only the caret. Control alone toggles the item, and a plain click
// selects only that item; both put the anchor and the caret on it. Single-selection boxes set
// curSel and the caret.
void ListBoxClickByUser(HWND h, int index, bool shift, bool control)
{
    auto w = FindWindowObject(h);
    if (!w || !w->enabled || index < 0 || index >= Count(*w))
        return;
    auto& l = w->list;
    if (Extended(*w)) {
        // Shift with no anchor (-1) falls through to the Control or plain-click branch.
        if (shift && l.anchor >= 0) {
            int lo = std::min(l.anchor, index), hi = std::max(l.anchor, index);
            // Shift+Control adds the range to the existing selection instead of replacing it.
            if (!control)
                std::fill(l.selected.begin(), l.selected.end(), false);
            for (int i = lo; i <= hi; ++i)
                l.selected[static_cast<std::size_t>(i)] = true;
            l.caret = index;
        } else if (control) {
            l.selected[static_cast<std::size_t>(index)] = !l.selected[static_cast<std::size_t>(index)];
            l.anchor = l.caret = index;
        } else {
            std::fill(l.selected.begin(), l.selected.end(), false);
            l.selected[static_cast<std::size_t>(index)] = true;
            l.anchor = l.caret = index;
        }
    } else {
        l.curSel = l.caret = index;
    }
    NotifyView(h, Change::Selection);
    // LBN_SELCHANGE is sent on every accepted click, even when the selection is unchanged.
    if (w->style & LBS_NOTIFY)
        NotifyParent(h, LBN_SELCHANGE);
}

void ListBoxScrollByUser(HWND h, int topIndex)
{
    // Scrolling stores only the clamped top index; no notification is sent.
    if (auto w = FindWindowObject(h))
        w->list.topIndex = ClampTop(*w, topIndex);
}

} // namespace platform
