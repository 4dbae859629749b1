/*
 * Sets up a test environment once for the whole run. It quiets offscreen-plugin notices, chooses
 * the offscreen Qt platform unless one is set, gives the run a private home and installs a Qt view
 * as the program's view, tearing all of this down in reverse order. PumpUntil drives both the
 * program's message queue and Qt's events until a condition holds or a deadline passes, and the
 * other waits build on it. The input helpers send synthetic mouse and key events, while
 * ClippedTexts measures whether controls fit their text. LogDialog records what messages reach a
 * test dialog under a mutex. QtDialogTest and ProgramDialogTest set up resources and the UI thread
 * before creating windows and clear the thread only after those windows are destroyed and pumped.
 */
#include "qt_harness.h"

#include "platform/view/qt/qt_view_factory.h"
#include "platform/view/view.h"
#include "res/resources.h"
#include "support/temp_folder.h"
#include "win32/kernel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <thread>

namespace qtview {
namespace {

// The offscreen platform tells of each window operation that it does without: not news for these tests.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only messages starting with this prefix are dropped; every other message goes to Qt's
    // default output.
    if (message.startsWith(QStringLiteral("This plugin does not support")))
        return;
    qt_message_output(type, context, message);
}

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Installed first, so notices raised while the view is created are already filtered.
        qInstallMessageHandler(QuietOffscreen);
        // A platform chosen in the environment is kept; only an unset variable falls back to
        // offscreen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_home = std::make_unique<support::PrivateHome>();
        m_view = platform::view::CreateQtView("test_qtview");
        ASSERT_NE(m_view, nullptr);
        platform::view::SetView(m_view.get());
    }
    void TearDown() override
    {
        // The view is unset before it is destroyed, and the private home is released last.
        platform::view::SetView(nullptr);
        m_view.reset();
        m_home.reset();
    }
    platform::view::qt::QtView& View() { return dynamic_cast<platform::view::qt::QtView&>(*m_view); }

private:
    std::unique_ptr<platform::view::IView> m_view;
    std::unique_ptr<support::PrivateHome> m_home;
};

// Registered during static initialisation, so Google Test runs SetUp before any test. The test
// framework takes ownership of the object.
QtEnvironment* const g_environment =
    static_cast<QtEnvironment*>(::testing::AddGlobalTestEnvironment(new QtEnvironment));

// A set high bit of GetKeyState means the key is down. Shift and Control held together give "SC",
// and no modifier gives "-".
std::string Modifiers()
{
    std::string m;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        m += "S";
    if (GetKeyState(VK_CONTROL) & 0x8000)
        m += "C";
    if (GetKeyState(VK_MENU) & 0x8000)
        m += "A";
    return m.empty() ? "-" : m;
}

const char* KeyMessageName(UINT message)
{
    switch (message) {
    case WM_KEYDOWN: return "keydown";
    case WM_KEYUP: return "keyup";
    case WM_SYSKEYDOWN: return "syskeydown";
    case WM_SYSKEYUP: return "syskeyup";
    // nullptr marks any other message, so PreTranslateMessage logs only these four kinds.
    default: return nullptr;
    }
}

} // namespace

platform::view::qt::QtView& View() { return g_environment->View(); }

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        MSG msg;
        // Peeking with PM_NOREMOVE only checks for waiting messages; PumpOnce does the
        // dispatching. A WM_QUIT is left in the queue.
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT)
            platform::PumpOnce(false);
        while (platform::PaintPending()) {
        }
        // `done` is checked after each drain, so it runs at least once even with a zero timeout.
        if (done())
            return true;
        auto now = Clock::now();
        if (now >= deadline)
            return false;
        // Sleeps in the view for at most 10 ms and never past the deadline, then loops to drain
        // again.
        View().WaitForEvents(std::min(deadline, now + std::chrono::milliseconds(10)));
    }
}

void Pump(int ms)
{
    // The condition never holds, so this always runs for the full `ms`.
    PumpUntil([] { return false; }, ms);
}

bool CaughtUp()
{
    return PumpUntil([] { return !View().HasDeferred(); });
}

HWND ShowProgramDialog(UINT id, HWND owner, const std::function<void(HWND)>& before)
{
    DLGPROC plain = [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR { return message == WM_INITDIALOG ? TRUE : FALSE; };
    HWND h = CreateDialogParam(nullptr, MAKEINTRESOURCE(id), owner, plain, 0);
    if (!h)
        return nullptr;
    // Runs after creation and before the first show, so a MoveWindow placed here takes effect
    // before the window appears.
    if (before)
        before(h);
    ShowWindow(h, SW_SHOW);
    // The result of this wait is ignored; callers such as ProgramDialogTest::Show check visibility
    // themselves.
    PumpUntil([&] {
        QWidget* frame = View().WidgetOf(h);
        return frame && frame->isVisible();
    });
    return h;
}

void TypeFileName(QFileDialog* d, const std::string& path)
{
    auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // On failure the ASSERT only returns from this helper; the calling test goes on.
    ASSERT_NE(field, nullptr);
    field->setText(QString::fromStdString(path));
}

void Click(QWidget* w, QPoint at, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    // A negative x means the click lands at the widget's centre.
    if (at.x() < 0)
        at = w->rect().center();
    QPointF local(at);
    QPointF global(w->mapToGlobal(at));
    // The pointer goes there first, through the window system, as a person's does: a menu takes a click only
    // from a pointer that moved since the menu opened.
    QCursor::setPos(global.toPoint());
    QCoreApplication::processEvents();
    // The press carries the button in its button state, while the release carries none, as for a
    // real click.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, modifiers);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, modifiers);
    QApplication::sendEvent(w, &release);
}

void ClickFromDesktop(QWidget* w)
{
    QWindow* window = w->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // The click goes through the top-level window rather than straight to the widget. This lets
    // the application's window-level handling, including modal blocking, decide who receives it.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(w->mapToGlobal(w->rect().center())));
}

void PressKey(QWidget* w, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(w, &release);
}

std::vector<std::string> ClippedTexts(QWidget* area)
{
    std::vector<std::string> clipped;
    auto note = [&](const QString& text) { clipped.push_back(text.toStdString()); };
    for (auto* b : area->findChildren<QPushButton*>()) {
        // A button needs the width of its text without the '&' mnemonic marks plus a margin on
        // each side. With 60 pixels of text and a margin of 6, a button 70 pixels wide is
        // reported.
        int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        if (b->fontMetrics().horizontalAdvance(QString(b->text()).remove(QChar('&'))) + 2 * margin > b->width() ||
            b->fontMetrics().height() > b->height())
            note(b->text());
    }
    for (auto* c : area->findChildren<QCheckBox*>()) {
        if (c->sizeHint().width() > c->width() || c->fontMetrics().height() > c->height())
            note(c->text());
    }
    for (auto* l : area->findChildren<QLabel*>()) {
        if (l->text().isEmpty())
            continue;
        QRect room = l->contentsRect();
        // The width is fixed to the label's room, and the height may grow to 10000. Wrapping is
        // applied only if the label wraps, so either a too-wide line or too many lines is caught.
        QRect need = l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                   l->wordWrap() ? Qt::TextWordWrap : 0, l->text());
        if (need.width() > room.width() || need.height() > room.height())
            note(l->text());
    }
    for (auto* c : area->findChildren<QComboBox*>()) {
        QStyleOptionComboBox option;
        option.initFrom(c);
        // Each item is measured against the combo's edit field, not the whole widget, since the
        // field is narrower than the combo.
        QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
        for (int i = 0; i < c->count(); ++i)
            if (c->fontMetrics().horizontalAdvance(c->itemText(i)) > field.width())
                note(c->itemText(i));
    }
    return clipped;
}

std::vector<std::string> LogDialog::Log() const
{
    // The log is written by the dialog's message handling and read by tests, so every access holds
    // m_mu. A copy is returned so searching runs unlocked.
    std::lock_guard<std::mutex> lock(m_mu);
    return m_log;
}

bool LogDialog::Saw(const std::string& entry) const
{
    auto log = Log();
    return std::find(log.begin(), log.end(), entry) != log.end();
}

void LogDialog::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_log.clear();
}

void LogDialog::Add(const std::string& entry)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_log.push_back(entry);
}

BOOL LogDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (const char* s : {"zero", "one", "two"})
        ::SendMessage(::GetDlgItem(m_hWnd, testres::kCombo), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    ::SendMessage(::GetDlgItem(m_hWnd, testres::kCombo), CB_SETCURSEL, 1, 0);
    for (int i = 0; i < 20; ++i) {
        std::string line = "line " + std::to_string(i);
        ::SendMessage(::GetDlgItem(m_hWnd, testres::kList), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    ::AppendMenu(::GetSystemMenu(m_hWnd, FALSE), MF_SEPARATOR, 0, nullptr);
    ::AppendMenu(::GetSystemMenu(m_hWnd, FALSE), MF_STRING, kAboutCommand, "&About Test...");
    return TRUE;
}

LRESULT LogDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Logs the control id and notification code; a clicked button with id 1001 gives "command 1001
    // 0". Logging does not stop the message from reaching the base class.
    case WM_COMMAND: Add("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam))); break;
    case WM_SIZE: Add("size " + std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam))); break;
    case WM_SYSCOMMAND: Add("syscommand " + std::to_string(wParam)); break;
    case WM_CONTEXTMENU: Add("contextmenu"); break;
    case WM_DROPFILES: {
        auto drop = reinterpret_cast<HDROP>(wParam);
        std::string paths;
        // Asking with index 0xFFFFFFFF returns the file count. The paths are joined with ';' and
        // the drop handle is released before logging.
        for (UINT i = 0; i < DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0); ++i) {
            char path[512];
            DragQueryFile(drop, i, path, sizeof path);
            paths += (i ? ";" : "") + std::string(path);
        }
        DragFinish(drop);
        Add("drop " + paths);
        // A drop is handled completely here and returns 0 without the base class.
        return 0;
    }
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL LogDialog::PreTranslateMessage(MSG* pMsg)
{
    if (const char* name = KeyMessageName(pMsg->message)) {
        Add(std::string(name) + " " + std::to_string(pMsg->wParam) + " " + Modifiers());
        bool down = pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN;
        // Only key-downs are swallowed: F5, or any key except Control itself while Control is
        // held. For example, Ctrl+C logs "keydown 67 C" and then "swallowed 67", and TRUE keeps it
        // from being dispatched.
        if (down && (pMsg->wParam == VK_F5 || ((GetKeyState(VK_CONTROL) & 0x8000) && pMsg->wParam != VK_CONTROL))) {
            Add("swallowed " + std::to_string(pMsg->wParam));
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void LogDialog::OnCancel()
{
    Add("cancel");
    CDialog::OnCancel();
}

void QtDialogTest::SetUp()
{
    // Resources, the UI thread, the pre-translate hook and the key state are set before the dialog
    // is created, so the dialog is built and fed input under these settings.
    platform::RegisterResources(testres::Resources());
    platform::SetUiThread(GetCurrentThreadId());
    platform::SetPreTranslateHook(AfxPreTranslate);
    platform::ResetKeyState();
    dialog = std::make_unique<LogDialog>();
    ASSERT_TRUE(dialog->Create(testres::kDialog));
    // Tests address the fixture's dialog through `dlg`.
    dlg = dialog->m_hWnd;
    ASSERT_TRUE(PumpUntil([&] {
        QWidget* frame = View().WidgetOf(dlg);
        return frame && frame->isVisible();
    }));
}

void QtDialogTest::TearDown()
{
    // Destroys the dialog, then pumps so the view removes its widgets before the UI thread is
    // cleared.
    dialog.reset();
    Pump(20);
    platform::SetUiThread(0);
}

void ProgramDialogTest::SetUp()
{
    platform::RegisterResources(AppResources());
    platform::SetUiThread(GetCurrentThreadId());
}

void ProgramDialogTest::TearDown()
{
    // Windows destroyed during the test are skipped by IsWindow; the rest are destroyed here.
    for (HWND h : m_made)
        if (IsWindow(h))
            DestroyWindow(h);
    m_made.clear();
    Pump(10);
    platform::SetUiThread(0);
}

HWND ProgramDialogTest::Show(UINT id, HWND owner, const std::function<void(HWND)>& before)
{
    HWND h = ShowProgramDialog(id, owner, before);
    // Recorded even when creation failed; TearDown's IsWindow check skips such a null handle.
    m_made.push_back(h);
    QWidget* frame = View().WidgetOf(h);
    EXPECT_TRUE(frame && frame->isVisible());
    return h;
}

void ProgramDialogTest::Destroy(HWND h)
{
    // Removed from the list so that TearDown does not destroy it a second time.
    m_made.erase(std::remove(m_made.begin(), m_made.end(), h), m_made.end());
    DestroyWindow(h);
    Pump(10);
}

bool QtDialogTest::WaitLog(const std::string& entry, int timeoutMs)
{
    return PumpUntil([&] { return dialog->Saw(entry); }, timeoutMs);
}

} // namespace qtview
