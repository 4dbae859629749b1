// Where the real window puts the program's top-level windows: at their layer position (an owned window's
// relative to its owner's client area), centred where nothing placed them, always on the screen; and a
// window that the person moves tells the layer.
#include "qt_harness.h"

#include "res/resource.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstdlib>

namespace qtview {
namespace {

class Placement : public ProgramDialogTest {
protected:
    static QWidget* Frame(HWND h) { return View().WidgetOf(h); }
    static QRect Screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Centred: the frame's centre there, give or take the window decorations, which are not known before it shows.
    static bool CentredOn(HWND h, QPoint centre)
    {
        QRect frame = Frame(h)->frameGeometry();
        int slackX = frame.width() - Frame(h)->width() + 1, slackY = frame.height() - Frame(h)->height() + 1;
        QPoint off = frame.center() - centre;
        return std::abs(off.x()) <= slackX && std::abs(off.y()) <= slackY;
    }
    static RECT LayerRect(HWND h)
    {
        RECT r{};
        GetWindowRect(h, &r);
        return r;
    }
};

TEST_F(Placement, AWindowStandsAtItsLayerPositionKeptOnTheScreen)
{
    // As the settings file moves the main window: 550 by 160 pixels at 120, 80.
    HWND main = Show(IDD_VARNEL_DIALOG, nullptr, [](HWND h) { MoveWindow(h, 120, 80, 550, 160, TRUE); });
    EXPECT_EQ(Frame(main)->pos(), QPoint(120, 80));
    EXPECT_EQ(LayerRect(main).left, 120);

    struct Case {
        int x, y;
    };
    for (Case c : {Case{-300, 40}, Case{40, -1024}, Case{5000, 5000}}) {
        MoveWindow(main, c.x, c.y, 550, 160, TRUE);
        QRect frame = Frame(main)->frameGeometry();
        EXPECT_TRUE(Screen().contains(frame)) << c.x << "," << c.y << " shows at " << frame.x() << "," << frame.y();
        RECT layer = LayerRect(main);
        EXPECT_EQ(QPoint(layer.left, layer.top), frame.topLeft()) << "the layer learns where it stands";
    }
}

TEST_F(Placement, UnplacedWindowsAreCentredAndTheConsoleStandsAtItsOwnersClientOrigin)
{
    HWND main = Show(IDD_VARNEL_DIALOG, nullptr);
    QRect frame = Frame(main)->frameGeometry();
    EXPECT_TRUE(CentredOn(main, Screen().center())) << "centred on the screen";
    EXPECT_EQ(QPoint(LayerRect(main).left, LayerRect(main).top), frame.topLeft());

    MoveWindow(main, 10, 20, 550, 160, TRUE);
    ASSERT_EQ(Frame(main)->pos(), QPoint(10, 20));
    HWND console = Show(IDD_DEBUG_DIALOG, main);
    EXPECT_EQ(Frame(console)->pos(), View().ClientOf(main)->mapToGlobal(QPoint(0, 0)))
        << "template 136 at 0,0 of its owner's client area";

    // A dialog that its template keeps hidden and that stays where it was made: centred over its owner.
    HWND about = Show(IDD_ABOUTBOX, main);
    EXPECT_TRUE(CentredOn(about, Frame(main)->frameGeometry().center()));
}

TEST_F(Placement, AWindowMovedByHandTellsTheLayer)
{
    HWND main = Show(IDD_VARNEL_DIALOG, nullptr, [](HWND h) { MoveWindow(h, 10, 20, 550, 160, TRUE); });
    HWND console = Show(IDD_DEBUG_DIALOG, main);
    QPoint consoleAt = Frame(console)->pos();
    Frame(main)->move(40, 70);
    ASSERT_TRUE(PumpUntil([&] { return LayerRect(main).left == 40; }));
    EXPECT_EQ(LayerRect(main).top, 70);
    EXPECT_EQ(Frame(console)->pos(), consoleAt) << "an owned window stays where it was when its owner moves";

    // Moved by hand relative to its owner's client area: the layer's rectangle follows in layer pixels.
    QPoint client = View().ClientOf(main)->mapToGlobal(QPoint(0, 0));
    double scale = View().ScaleOf(console);
    Frame(console)->move(client + QPoint(std::lround(60 * scale), std::lround(30 * scale)));
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    ASSERT_TRUE(PumpUntil([&] { return LayerRect(console).left == origin.x + 60; }));
    EXPECT_EQ(LayerRect(console).top, origin.y + 30);
    // And the program's own move from there puts it where the layer says.
    SetWindowPos(console, nullptr, origin.x + 10, origin.y + 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(Frame(console)->pos(), client + QPoint(std::lround(10 * scale), std::lround(5 * scale)));
}

} // namespace
} // namespace qtview
