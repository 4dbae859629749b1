// Every dialog of the program through the Qt view: each text fully visible at the platform's default font.
// With $VARNEL_SCREENSHOT_DIR set, each is also saved there as a PNG.
#include "qt_harness.h"

#include "res/resource.h"
#include "res/resources.h"
#include "win32/kernel.h"

#include <cmath>

namespace qtview {
namespace {

INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

TEST(ProgramDialogs, EveryTextShowsFullyAtTheDefaultFont)
{
    platform::RegisterResources(AppResources());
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
        EXPECT_EQ(View().ClientOf(h)->size(), QSize(std::lround(rc.right * scale), std::lround(rc.bottom * scale)))
            << "dialog " << id;
        EXPECT_EQ(ClippedTexts(View().ClientOf(h)), std::vector<std::string>()) << "dialog " << id;
        if (!qEnvironmentVariableIsEmpty("VARNEL_SCREENSHOT_DIR"))
            View().WidgetOf(h)->grab().save(qEnvironmentVariable("VARNEL_SCREENSHOT_DIR") +
                                            QStringLiteral("/dialog-%1.png").arg(id));
        DestroyWindow(h);
    }
    Pump(10);
    platform::SetUiThread(0);
}

} // namespace
} // namespace qtview
