/*
 * Drives the program from a test. Robot installs a RobotView as the layer's view, starts the
 * program's entry on a thread of its own, and does most reads and user actions by running a
 * function on the program's user-interface thread through OnUi. Message boxes and file dialogs the
 * program opens wait as pending entries of the view until a test answers them. Shutdown answers
 * them with defaults and closes the top-level windows until the entry returns. Running and
 * WaitExit read a shared flag that the entry's thread sets when it returns.
 */
#include "platform/testing/robot.h"

#include "win32/controls.h"
#include "win32/kernel.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace platform::robot {
namespace {

using Clock = std::chrono::steady_clock;

// Runs fn on the user-interface thread against the window's object; `fallback` comes back when the
// handle no longer names a window, e.g. Check on a destroyed button gives -1.
template <typename R, typename F>
R Read(Robot& robot, HWND h, R fallback, F fn)
{
    R result = fallback;
    robot.OnUi([&] {
        if (auto w = platform::FindWindowObject(h))
            result = fn(*w);
    });
    return result;
}

// What a test sees of a message box or a file dialog.
MessageBoxInfo Describe(const platform::view::MessageBoxRequest& r) { return {r.caption, r.text, r.type, r.owner}; }
FileDialogInfo Describe(const platform::view::FileDialogRequest& r)
{
    return {r.title, r.filters, r.initialFile, r.owner};
}

// Waits until a box or dialog of `pending` is open: the first one as a test sees it.
template <typename Info, typename Pending>
std::optional<Info> WaitFirst(Robot& robot, std::deque<Pending>& pending, int timeoutMs)
{
    // The front request is copied inside the condition, so the pending list is read only on the
    // user-interface thread; a timeout leaves the result empty.
    std::optional<Info> info;
    robot.WaitUntil(
        [&] {
            if (pending.empty())
                return false;
            info = Describe(pending.front().request);
            return true;
        },
        timeoutMs);
    return info;
}

// Closes the first open box or dialog of `pending`, if any, with `answer`. On the user-interface thread.
template <typename Pending, typename... Answer>
void AnswerFirst(std::deque<Pending>& pending, Answer... answer)
{
    if (pending.empty())
        return;
    // The entry is moved out and popped before its completion runs, so the list no longer holds it
    // during that call.
    Pending first = std::move(pending.front());
    pending.pop_front();
    first.done(answer...);
}

// Every box or dialog shown so far, as a test sees it.
template <typename Info, typename Request>
std::vector<Info> DescribeAll(Robot& robot, const std::vector<Request>& shown)
{
    std::vector<Info> out;
    robot.OnUi([&] {
        for (const Request& r : shown)
            out.push_back(Describe(r));
    });
    return out;
}

void SendKey(HWND target, UINT message, UINT vk)
{
    // lParam 1 is a repeat count of 1; for key-up, 0xC0000001 also sets the previous-state and
    // transition bits, as a key release carries them.
    MSG msg{target, message, vk, (message == WM_KEYUP || message == WM_SYSKEYUP) ? static_cast<LPARAM>(0xC0000001) : 1,
            GetTickCount(), {0, 0}};
    platform::RouteKeyMessage(msg);
}

} // namespace

// m_done starts true, so Running is false until Start. The key state is reset so that keys held by
// an earlier robot do not carry over.
Robot::Robot() : m_view(std::make_unique<RobotView>()), m_done(std::make_shared<std::atomic<bool>>(true))
{
    platform::view::SetView(m_view.get());
    platform::ResetKeyState();
}

Robot::~Robot()
{
    // Shutdown runs while the view is still set, since the program's pending boxes and dialogs
    // belong to it.
    Shutdown();
    platform::view::SetView(nullptr);
}

void Robot::Start(std::function<int()> entry)
{
    // The thread gets its own copy of the shared flag; m_done is set before the thread starts, so
    // Running is true at once.
    m_done->store(false);
    auto done = m_done;
    m_thread = std::thread([this, entry = std::move(entry), done] {
        m_exitCode = entry();
        done->store(true);
    });
    // Wait until the program's user-interface thread runs.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // Waits up to 10 seconds for the user-interface thread, returning early if the entry has
    // already returned.
    while (platform::UiThread() == 0 && !done->load() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool Robot::Running() const { return !m_done->load(); }

// Polls every 2 ms and joins only after the entry has returned; on timeout it returns false and
// the thread keeps running.
bool Robot::WaitExit(int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_done->load()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

// Each round answers every pending box with the default button of its type and every file dialog
// as cancelled, posts WM_CLOSE to each visible window without parent or owner, then waits up to
// 100 ms (50 × 2 ms) before the next round.
void Robot::Shutdown(int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running() && Clock::now() < deadline) {
        OnUi([&] {
            auto& boxes = m_view->PendingBoxes();
            while (!boxes.empty())
                AnswerFirst(boxes, platform::DefaultButton(boxes.front().request.type));
            auto& files = m_view->PendingFileDialogs();
            while (!files.empty())
                AnswerFirst(files, false, std::string());
            for (HWND h : platform::AllWindows()) {
                auto w = platform::FindWindowObject(h);
                if (w && !w->parent && w->owner == nullptr && w->visible)
                    PostMessage(h, WM_CLOSE, 0, 0);
            }
        });
        for (int i = 0; i < 50 && Running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!Running() && m_thread.joinable())
        m_thread.join();
}

void Robot::OnUi(const std::function<void()>& fn)
{
    DWORD ui = platform::UiThread();
    // UiThread 0 means the program has no user-interface thread yet or any more; either way, and
    // when RunOnThread fails, the call throws.
    if (ui == 0 || !platform::RunOnThread(ui, fn))
        throw std::runtime_error("the program's user-interface thread is not running");
}

// The condition runs on the user-interface thread about every 3 ms. A failing OnUi counts as
// false, so the wait survives the program ending. A timeout of 0 still tries the condition once.
bool Robot::WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        bool ok = false;
        if (platform::UiThread() != 0) {
            try {
                OnUi([&] { ok = condition(); });
            } catch (const std::runtime_error&) {
                ok = false;
            }
        }
        if (ok)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

// The first visible window without parent whose text equals `caption` exactly; null when none
// appears in time.
HWND Robot::WaitWindow(const std::string& caption, int timeoutMs)
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND h : platform::AllWindows()) {
                auto w = platform::FindWindowObject(h);
                if (w && !w->parent && w->visible && w->text == caption) {
                    found = h;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// Only the parent is tested, so owned windows such as dialogs are listed too.
std::vector<HWND> Robot::TopLevels()
{
    std::vector<HWND> out;
    OnUi([&] {
        for (HWND h : platform::AllWindows()) {
            auto w = platform::FindWindowObject(h);
            if (w && !w->parent && w->visible)
                out.push_back(h);
        }
    });
    return out;
}

HWND Robot::Item(HWND dialog, int id)
{
    HWND h = nullptr;
    OnUi([&] { h = GetDlgItem(dialog, id); });
    return h;
}

// Looks the handle up from the calling thread, without OnUi.
bool Robot::Exists(HWND h) { return platform::FindWindowObject(h) != nullptr; }

std::string Robot::Text(HWND h)
{
    std::string s;
    OnUi([&] {
        int n = GetWindowTextLength(h);
        // A buffer of length + 1; the resize cuts at the first NUL when fewer characters were
        // copied.
        std::string buf(static_cast<std::size_t>(n) + 1, '\0');
        GetWindowText(h, buf.data(), n + 1);
        buf.resize(std::strlen(buf.c_str()));
        s = buf;
    });
    return s;
}

bool Robot::Enabled(HWND h) { return Read<bool>(*this, h, false, [](Window& w) { return w.enabled; }); }
bool Robot::Visible(HWND h)
{
    bool v = false;
    OnUi([&] { v = IsWindowVisible(h) != FALSE; });
    return v;
}
int Robot::Check(HWND h) { return Read<int>(*this, h, -1, [](Window& w) { return w.button.check; }); }

// An extended-selection list box reports its caret, any other control its current selection.
int Robot::Selection(HWND h)
{
    return Read<int>(*this, h, -1, [](Window& w) {
        return (w.kind == WindowKind::ListBox && (w.style & LBS_EXTENDEDSEL)) ? w.list.caret : w.list.curSel;
    });
}

std::vector<std::string> Robot::Items(HWND h)
{
    return Read<std::vector<std::string>>(*this, h, {}, [](Window& w) {
        return std::vector<std::string>(w.list.items.begin(), w.list.items.end());
    });
}

int Robot::Anchor(HWND h) { return Read<int>(*this, h, -1, [](Window& w) { return w.list.anchor; }); }
int Robot::Caret(HWND h) { return Read<int>(*this, h, -1, [](Window& w) { return w.list.caret; }); }

std::vector<int> Robot::Selected(HWND h)
{
    return Read<std::vector<int>>(*this, h, {}, [](Window& w) {
        std::vector<int> out;
        for (std::size_t i = 0; i < w.list.selected.size(); ++i)
            if (w.list.selected[i])
                out.push_back(static_cast<int>(i));
        return out;
    });
}

// Any window that is not an up-down control reads the progress fields.
int Robot::Position(HWND h)
{
    return Read<int>(*this, h, -1, [](Window& w) { return w.kind == WindowKind::UpDown ? w.upDown.pos : w.progress.pos; });
}

std::pair<int, int> Robot::Range(HWND h)
{
    return Read<std::pair<int, int>>(*this, h, {0, 0}, [](Window& w) {
        return w.kind == WindowKind::UpDown ? std::make_pair(w.upDown.low, w.upDown.high)
                                            : std::make_pair(w.progress.low, w.progress.high);
    });
}

RECT Robot::Rect(HWND h) { return Read<RECT>(*this, h, RECT{0, 0, 0, 0}, [](Window& w) { return w.rect; }); }

RECT Robot::ClientRect(HWND h)
{
    RECT r{0, 0, 0, 0};
    OnUi([&] { GetClientRect(h, &r); });
    return r;
}

UINT Robot::MenuState(HWND topLevel, UINT id)
{
    // -1 stays when the window has no menu.
    UINT s = static_cast<UINT>(-1);
    OnUi([&] {
        HMENU m = GetMenu(topLevel);
        s = m ? GetMenuState(m, id, MF_BYCOMMAND) : static_cast<UINT>(-1);
    });
    return s;
}

std::vector<std::string> Robot::SystemMenuItems(HWND topLevel)
{
    std::vector<std::string> out;
    OnUi([&] {
        for (auto& it : platform::MenuItems(GetSystemMenu(topLevel, FALSE)))
            out.push_back((it.flags & MF_SEPARATOR) ? std::string("-") : it.text);
    });
    return out;
}

HICON Robot::Icon(HWND h, bool big)
{
    return Read<HICON>(*this, h, nullptr, [big](Window& w) { return big ? w.topLevel.iconBig : w.topLevel.iconSmall; });
}

HICON Robot::StaticIcon(HWND h) { return Read<HICON>(*this, h, nullptr, [](Window& w) { return w.staticIcon.icon; }); }

std::vector<std::pair<POINT, HICON>> Robot::DrawnIcons(HWND h)
{
    return Read<std::vector<std::pair<POINT, HICON>>>(*this, h, {}, [](Window& w) { return w.paint.drawnIcons; });
}

bool Robot::Minimized(HWND h) { return Read<bool>(*this, h, false, [](Window& w) { return w.topLevel.minimized; }); }

HWND Robot::Focus()
{
    HWND f = nullptr;
    OnUi([&] { f = GetFocus(); });
    return f;
}

void Robot::Click(HWND button) { OnUi([&] { platform::ButtonClickByUser(button); }); }
void Robot::Select(HWND combo, int index) { OnUi([&] { platform::ComboSelectByUser(combo, index); }); }

void Robot::ClickItem(HWND list, int index, bool shift, bool control)
{
    OnUi([&] {
        ::SetFocus(list);
        platform::ListBoxClickByUser(list, index, shift, control);
    });
}

void Robot::Type(HWND edit, const std::string& text)
{
    OnUi([&] {
        ::SetFocus(edit);
        platform::EditTextByUser(edit, text);
    });
}

void Robot::Key(HWND target, UINT vk, bool shift, bool control, bool alt)
{
    OnUi([&] {
        if (target && GetFocus() != target)
            ::SetFocus(target);
        // Alt or F10 makes the key a system key, but with Control held the key itself goes as
        // WM_KEYDOWN/WM_KEYUP; Alt+F4 sends VK_MENU and F4 as WM_SYSKEYDOWN, then F4's
        // WM_SYSKEYUP.
        bool sys = alt || vk == VK_F10;
        if (shift) {
            platform::SetKeyDown(VK_SHIFT, true);
            SendKey(target, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, VK_SHIFT);
        }
        if (control) {
            platform::SetKeyDown(VK_CONTROL, true);
            SendKey(target, WM_KEYDOWN, VK_CONTROL);
        }
        if (alt) {
            platform::SetKeyDown(VK_MENU, true);
            SendKey(target, WM_SYSKEYDOWN, VK_MENU);
        }
        platform::SetKeyDown(static_cast<int>(vk), true);
        // The key messages are sent only while the target exists, since handling the key-down may
        // destroy it.
        if (platform::FindWindowObject(target))
            SendKey(target, sys && !control ? WM_SYSKEYDOWN : WM_KEYDOWN, vk);
        platform::SetKeyDown(static_cast<int>(vk), false);
        if (platform::FindWindowObject(target))
            SendKey(target, sys && !control ? WM_SYSKEYUP : WM_KEYUP, vk);
        // Modifiers are released in reverse order, in the key state only, without key-up messages.
        if (alt)
            platform::SetKeyDown(VK_MENU, false);
        if (control)
            platform::SetKeyDown(VK_CONTROL, false);
        if (shift)
            platform::SetKeyDown(VK_SHIFT, false);
    });
}

void Robot::Menu(HWND topLevel, UINT id) { OnUi([&] { platform::MenuCommandByUser(topLevel, id); }); }
void Robot::SystemCommand(HWND topLevel, UINT id) { OnUi([&] { platform::SystemCommandByUser(topLevel, id); }); }
void Robot::Drop(HWND topLevel, const std::vector<std::string>& paths) { OnUi([&] { platform::DropFilesByUser(topLevel, paths); }); }
// Posted, so the close passes through the system-command handling later, not within this call.
void Robot::Close(HWND topLevel) { OnUi([&] { PostMessage(topLevel, WM_SYSCOMMAND, SC_CLOSE, 0); }); }

void Robot::ResizeClient(HWND topLevel, int cx, int cy)
{
    OnUi([&] {
        auto w = platform::FindWindowObject(topLevel);
        if (!w)
            return;
        // The client size plus the frame's insets gives the outer size: cx 300 with left and right
        // insets of 4 gives width 308.
        RECT in = platform::NonClientInsets(*w);
        SetWindowPos(topLevel, nullptr, 0, 0, cx + in.left + in.right, cy + in.top + in.bottom, SWP_NOMOVE | SWP_NOZORDER);
    });
}

void Robot::SetFocus(HWND h) { OnUi([&] { ::SetFocus(h); }); }
void Robot::StepUpDown(HWND upDown, int delta) { OnUi([&] { platform::UpDownStepByUser(upDown, delta); }); }
void Robot::SetIpAddress(HWND field, DWORD address) { OnUi([&] { platform::IpAddressByUser(field, address); }); }

std::optional<MessageBoxInfo> Robot::WaitMessageBox(int timeoutMs)
{
    return WaitFirst<MessageBoxInfo>(*this, m_view->PendingBoxes(), timeoutMs);
}

void Robot::AnswerMessageBox(int result) { OnUi([&] { AnswerFirst(m_view->PendingBoxes(), result); }); }

std::vector<MessageBoxInfo> Robot::ShownMessageBoxes() { return DescribeAll<MessageBoxInfo>(*this, m_view->ShownBoxes()); }

void Robot::QueueFileDialogAnswer(std::optional<std::string> path)
{
    // Before the user-interface thread runs, the queue is filled directly from the test thread.
    if (platform::UiThread() == 0) {
        m_view->QueuedFileAnswers().push_back(std::move(path));
        return;
    }
    OnUi([&] { m_view->QueuedFileAnswers().push_back(path); });
}

std::optional<FileDialogInfo> Robot::WaitFileDialog(int timeoutMs)
{
    return WaitFirst<FileDialogInfo>(*this, m_view->PendingFileDialogs(), timeoutMs);
}

void Robot::AnswerFileDialog(std::optional<std::string> path)
{
    // An empty path answers false with an empty string, as Shutdown cancels a dialog.
    OnUi([&] { AnswerFirst(m_view->PendingFileDialogs(), path.has_value(), path.value_or("")); });
}

std::vector<FileDialogInfo> Robot::ShownFileDialogs()
{
    return DescribeAll<FileDialogInfo>(*this, m_view->ShownFileDialogs());
}

std::string Robot::Clipboard()
{
    std::string s;
    OnUi([&] { s = m_view->GetClipboardText(); });
    return s;
}

} // namespace platform::robot
