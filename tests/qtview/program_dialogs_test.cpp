// Every dialog of the program through the Qt view: each text fully visible at the platform's default font.
// With $VARNEL_SCREENSHOT_DIR set, each is also saved there as a PNG.
#include "qt_harness.h"

#include "res/resource.h"
#include "res/resources.h"
#include "win32/kernel.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <cmath>

namespace qtview {
namespace {

// Returning TRUE for WM_INITDIALOG lets default focus be set; FALSE everywhere else leaves each
// message to default handling.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

TEST(ProgramDialogs, EveryTextShowsFullyAtTheDefaultFont)
{
    platform::RegisterResources(AppResources());
    // The current thread is made the UI thread for the test's windows and is reset to 0 at the
    // end.
    platform::SetUiThread(GetCurrentThreadId());
    for (UINT id : {IDD_ABOUTBOX, IDD_VARNEL_DIALOG, IDD_DEBUG_DIALOG, IDD_TELNET_DIALOG}) {
        HWND h = CreateDialogParam(nullptr, MAKEINTRESOURCE(id), nullptr, PlainDialog, 0);
        ASSERT_NE(h, nullptr) << id;
        ShowWindow(h, SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] {
            QWidget* frame = View().WidgetOf(h);
            return frame && frame->isVisible();
        }));
        RECT rc{};
        GetClientRect(h, &rc);
        double scale = View().ScaleOf(h);
        // The Qt client area must equal the layer's client rectangle times the view's scale,
        // rounded. For example, 300 by 200 at scale 1.5 gives 450 by 300.
        EXPECT_EQ(View().ClientOf(h)->size(), QSize(std::lround(rc.right * scale), std::lround(rc.bottom * scale)))
            << "dialog " << id;
        // Any text reported by ClippedTexts would not fit its control; the list must be empty.
        EXPECT_EQ(ClippedTexts(View().ClientOf(h)), std::vector<std::string>()) << "dialog " << id;
        if (!qEnvironmentVariableIsEmpty("VARNEL_SCREENSHOT_DIR"))
            View().WidgetOf(h)->grab().save(qEnvironmentVariable("VARNEL_SCREENSHOT_DIR") +
                                            QStringLiteral("/dialog-%1.png").arg(id));
        DestroyWindow(h);
    }
    // Lets the view finish removing the destroyed windows before the UI thread is cleared.
    Pump(10);
    platform::SetUiThread(0);
}

// The system menu, offered as a context menu: Restore, Size, Minimize and Maximize grayed as each window's
// styles and state say.
TEST(ProgramDialogs, SystemMenuGraysFollowTheWindowsStylesAndState)
{
    platform::RegisterResources(AppResources());
    platform::SetUiThread(GetCurrentThreadId());
    struct Case {
        UINT dialog;
        bool minimized;
        std::vector<std::string> enabled; // in menu order
    };
    // Each case lists the enabled items expected for a dialog in normal or minimized state;
    // separators are skipped.
    const std::vector<Case> cases = {
        {IDD_VARNEL_DIALOG, false, {"&Move", "Mi&nimize", "&Close"}},
        {IDD_VARNEL_DIALOG, true, {"&Restore", "&Move", "&Close"}},
        {IDD_DEBUG_DIALOG, false, {"&Move", "&Size", "Mi&nimize", "Ma&ximize", "&Close"}},
        {IDD_DEBUG_DIALOG, true, {"&Restore", "&Move", "Ma&ximize", "&Close"}},
        {IDD_ABOUTBOX, false, {"&Move", "&Close"}},
    };
    for (const Case& c : cases) {
        HWND h = CreateDialogParam(nullptr, MAKEINTRESOURCE(c.dialog), nullptr, PlainDialog, 0);
        ASSERT_NE(h, nullptr);
        ShowWindow(h, c.minimized ? SW_MINIMIZE : SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return View().WidgetOf(h) && View().WidgetOf(h)->isVisible(); }));
        QWidget* client = View().ClientOf(h);
        QPoint at(2, 2);
        // A right click at (2, 2) in the client area, which should bring up the system menu as a
        // popup.
        QContextMenuEvent right(QContextMenuEvent::Mouse, at, client->mapToGlobal(at));
        QApplication::sendEvent(client, &right);
        QMenu* popup = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (popup = ShownTopLevel<QMenu>()) != nullptr; }));
        std::vector<std::string> enabled;
        for (QAction* a : popup->actions())
            if (!a->isSeparator() && a->isEnabled())
                enabled.push_back(a->text().section(QChar('\t'), 0, 0).toStdString());
        popup->close();
        EXPECT_EQ(enabled, c.enabled) << "dialog " << c.dialog << (c.minimized ? " minimized" : "");
        DestroyWindow(h);
        Pump(10);
    }
    platform::SetUiThread(0);
}

} // namespace
} // namespace qtview
