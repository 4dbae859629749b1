// Edit controls (single and multi-line) and the rich edit text view.
#include "win32/controls.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

bool IsRich(const Window& w) { return w.kind == WindowKind::RichEdit; }

// Keeps both ends inside the text, with start at or before end, swapping a reversed pair.
void ClampSelection(Window& w)
{
    std::size_t n = w.text.size();
    w.edit.selStart = std::min(w.edit.selStart, n);
    w.edit.selEnd = std::min(w.edit.selEnd, n);
    if (w.edit.selStart > w.edit.selEnd)
        std::swap(w.edit.selStart, w.edit.selEnd);
}

// A start below zero collapses the selection to a caret, and an end below zero runs to the end of
// the text. On "hello", (2, -1) selects 2 to 5, and (5, 2) becomes 2 to 5.
void SetSelection(Window& w, long start, long end)
{
    std::size_t n = w.text.size();
    if (start < 0) {
        // No selection: the caret stays where the selection ended.
        w.edit.selStart = w.edit.selEnd;
        ClampSelection(w);
        return;
    }
    std::size_t s = static_cast<std::size_t>(start);
    std::size_t e = end < 0 ? n : static_cast<std::size_t>(end);
    w.edit.selStart = std::min(s, n);
    w.edit.selEnd = std::min(e, n);
    ClampSelection(w);
}

// How far before the cut a line start is looked for.
constexpr std::size_t kLineStartReach = 4096;

// Keeps the text of a rich edit or multi-line edit bounded: past twice the keep size the oldest text goes,
// so that at least the keep size stays; the cut moves back to a line start when one is near.
void TrimFront(HWND h, Window& w)
{
    // Only rich edits and multi-line edits with no stored limit are trimmed, and only once the
    // text is over twice the keep size.
    if (!(IsRich(w) || (w.style & ES_MULTILINE)) || w.edit.limit != 0 || w.text.size() <= 2 * kTextViewKeep)
        return;
    std::size_t cut = w.text.size() - kTextViewKeep;
    // Searching from cut - 1 finds the last newline before the cut. Moving the cut back to just
    // after it keeps more than the keep size, never less.
    std::size_t nl = w.text.rfind('\n', cut - 1);
    // With 2,097,162 bytes the cut is 1,048,586; a newline at 1,048,000 is within reach, so the
    // cut becomes 1,048,001.
    if (nl != std::string::npos && nl + 1 + kLineStartReach >= cut)
        cut = nl + 1;
    w.text.erase(0, cut);
    w.edit.selStart = w.edit.selStart > cut ? w.edit.selStart - cut : 0;
    w.edit.selEnd = w.edit.selEnd > cut ? w.edit.selEnd - cut : 0;
    // The cut is reported to the view as an edit that removes cut bytes at offset 0 and inserts
    // nothing.
    w.edit.lastChange = TextChange{0, cut, {}};
    NotifyView(h, Change::TextEdit);
}

void ReplaceSelection(HWND h, Window& w, const std::string& text)
{
    ClampSelection(w);
    std::string insert = text;
    if (w.edit.limit != 0) {
        // Room counts only what survives the replacement. With limit 10 and 8 bytes of which 2 are
        // selected, room is 4, so "abcdef" goes in as "abcd".
        std::size_t kept = w.text.size() - (w.edit.selEnd - w.edit.selStart);
        std::size_t room = w.edit.limit > kept ? w.edit.limit - kept : 0;
        if (insert.size() > room)
            insert.resize(room);
    }
    std::size_t start = w.edit.selStart;
    std::size_t removed = w.edit.selEnd - w.edit.selStart;
    w.text.replace(start, removed, insert);
    // The caret lands after the inserted text, with nothing selected.
    w.edit.selStart = w.edit.selEnd = start + insert.size();
    w.edit.lastChange = TextChange{start, removed, std::move(insert)};
    NotifyView(h, Change::TextEdit);
    // The view first hears of the edit itself and then, in a second notification, of any front
    // trim.
    TrimFront(h, w);
}

LRESULT CopyText(const Window& w, WPARAM size, LPARAM buffer)
{
    if (!buffer || size == 0)
        return 0;
    // The size counts the terminator: size 4 on "hello" copies "hel" and returns 3.
    std::size_t n = std::min(w.text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(reinterpret_cast<char*>(buffer), w.text.data(), n);
    reinterpret_cast<char*>(buffer)[n] = 0;
    return static_cast<LRESULT>(n);
}

void TypeChar(HWND h, Window& w, char ch)
{
    if (w.style & ES_READONLY)
        return;
    if (ch == '\b') {
        // Backspace with no selection widens it by one byte back and deletes that byte; with a
        // selection it deletes only the selection.
        if (w.edit.selStart == w.edit.selEnd && w.edit.selStart > 0)
            --w.edit.selStart;
        ReplaceSelection(h, w, "");
    } else if (ch == '\r') {
        if (!(w.style & ES_MULTILINE))
            return;
        ReplaceSelection(h, w, "\r\n");
    } else if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') {
        if (ch == '\t' && !(w.style & ES_MULTILINE))
            return;
        ReplaceSelection(h, w, std::string(1, ch));
    } else {
        return;
    }
    // Rich edits send no EN_CHANGE here, nor on WM_SETTEXT or in EditTextByUser.
    if (!IsRich(w))
        NotifyParent(h, EN_CHANGE);
}

} // namespace

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = FindWindowObject(h);
    if (!w)
        return 0;
    switch (msg) {
    case WM_SETTEXT: {
        const char* s = reinterpret_cast<const char*>(lParam);
        w->text = s ? s : "";
        // Text set by code is cut to the limit too, and the caret returns to the start.
        if (w->edit.limit != 0 && w->text.size() > w->edit.limit)
            w->text.resize(w->edit.limit);
        w->edit.selStart = w->edit.selEnd = 0;
        NotifyView(h, Change::Text);
        TrimFront(h, *w);
        if (!IsRich(*w))
            NotifyParent(h, EN_CHANGE);
        return TRUE;
    }
    case WM_GETTEXT: return CopyText(*w, wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case EM_SETSEL:
        // wParam goes through LONG_PTR so that a start of -1 is seen as negative.
        SetSelection(*w, static_cast<long>(static_cast<LONG_PTR>(wParam)), static_cast<long>(lParam));
        NotifyView(h, Change::Selection);
        return 0;
    case EM_GETSEL:
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(w->edit.selStart);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(w->edit.selEnd);
        return MAKELONG(w->edit.selStart, w->edit.selEnd);
    case EM_EXSETSEL: {
        const CHARRANGE* cr = reinterpret_cast<const CHARRANGE*>(lParam);
        if (cr)
            SetSelection(*w, cr->cpMin, cr->cpMax);
        NotifyView(h, Change::Selection);
        return static_cast<LRESULT>(w->edit.selEnd);
    }
    case EM_EXGETSEL: {
        CHARRANGE* cr = reinterpret_cast<CHARRANGE*>(lParam);
        if (cr) {
            cr->cpMin = static_cast<LONG>(w->edit.selStart);
            cr->cpMax = static_cast<LONG>(w->edit.selEnd);
        }
        return 0;
    }
    case EM_REPLACESEL: {
        const char* s = reinterpret_cast<const char*>(lParam);
        ReplaceSelection(h, *w, s ? s : "");
        return 0;
    }
    case EM_LIMITTEXT:
        w->edit.limit = static_cast<std::size_t>(wParam);
        return 0;
    case EM_EXLIMITTEXT:
        w->edit.limit = static_cast<std::size_t>(lParam);
        return 0;
    case EM_GETLIMITTEXT:
        // With no limit stored, it answers a fixed default for its kind, while the stored 0 still
        // means no limit.
        return w->edit.limit ? static_cast<LRESULT>(w->edit.limit) : (IsRich(*w) ? 32767 : 30000);
    case EM_SETREADONLY:
        if (wParam)
            w->style |= ES_READONLY;
        else
            w->style &= ~static_cast<DWORD>(ES_READONLY);
        NotifyView(h, Change::Style);
        return TRUE;
    // Counts newlines plus one, so empty text has one line.
    case EM_GETLINECOUNT: return static_cast<LRESULT>(std::count(w->text.begin(), w->text.end(), '\n') + 1);
    case WM_CHAR:
        TypeChar(h, *w, static_cast<char>(wParam));
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // Only a multi-line edit with ES_WANTRETURN takes every key.
        if ((w->style & ES_MULTILINE) && (w->style & ES_WANTRETURN))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETFOCUS:
        NotifyParent(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        NotifyParent(h, EN_KILLFOCUS);
        return 0;
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

void EditTextByUser(HWND h, const std::string& text)
{
    auto w = FindWindowObject(h);
    if (!w || !w->enabled || (w->style & ES_READONLY))
        return;
    w->text = text;
    if (w->edit.limit != 0 && w->text.size() > w->edit.limit)
        w->text.resize(w->edit.limit);
    // The person's whole text replaces the old one, cut to the limit, with the caret at its end.
    w->edit.selStart = w->edit.selEnd = w->text.size();
    NotifyView(h, Change::Text);
    if (!IsRich(*w))
        NotifyParent(h, EN_CHANGE);
}

void EditSelectByUser(HWND h, std::size_t start, std::size_t end)
{
    // Read-only text may be selected too (to copy it).
    auto w = FindWindowObject(h);
    if (!w)
        return;
    // The ends may arrive out of range or reversed; ClampSelection brings them into order within
    // the text.
    w->edit.selStart = start;
    w->edit.selEnd = end;
    ClampSelection(*w);
}

} // namespace platform
