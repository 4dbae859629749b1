// The program's main dialog through the Qt view: rendered to a PNG (the README's screenshot, written to
// $VARNEL_SCREENSHOT when set) whose size follows the layer's rectangles, with every text fully visible.
#include "qt_harness.h"

#include "res/resource.h"
#include "res/resources.h"
#include "support/app_fixture.h"
#include "win32/controls.h"

#include <QImage>
#include <QTimer>

#include <cmath>

namespace qtview {
namespace {

struct Shot {
    bool taken = false;
    QSize client;
    QSize expectedClient;
    QSize image;
    QSize frame;
    QString title;
    std::vector<std::string> misplaced;
    std::vector<std::string> clipped;
};

int Scaled(int layerPixels, double scale) { return static_cast<int>(std::lround(layerPixels * scale)); }

Shot TakeShot(HWND main, const QString& path)
{
    Shot shot;
    QWidget* frame = View().WidgetOf(main);
    QWidget* client = View().ClientOf(main);
    double scale = View().ScaleOf(main);
    RECT rc{};
    GetClientRect(main, &rc);
    shot.expectedClient = QSize(Scaled(rc.right, scale), Scaled(rc.bottom, scale));
    shot.client = client->size();
    shot.frame = frame->size() * frame->devicePixelRatio();
    shot.title = frame->windowTitle();
    auto w = platform::FindWindowObject(main);
    for (HWND c : w->children) {
        auto cw = platform::FindWindowObject(c);
        QWidget* widget = View().WidgetOf(c);
        if (!cw || !widget || cw->kind == platform::WindowKind::ComboBox)
            continue;
        QRect want(Scaled(cw->rect.left, scale), Scaled(cw->rect.top, scale), 0, 0);
        want.setRight(Scaled(cw->rect.right, scale) - 1);
        want.setBottom(Scaled(cw->rect.bottom, scale) - 1);
        if (widget->geometry() != want)
            shot.misplaced.push_back(std::to_string(cw->id));
    }
    shot.clipped = ClippedTexts(client);
    frame->grab().save(path);
    shot.image = QImage(path).size();
    shot.taken = true;
    return shot;
}

TEST(MainDialog, RendersToAPngAtTheLayersRectangles)
{
    support::TempCurrentDir dir;
    QString path = qEnvironmentVariableIsEmpty("VARNEL_SCREENSHOT")
                       ? QString::fromStdString(dir.Path() + "/main.png")
                       : qEnvironmentVariable("VARNEL_SCREENSHOT");
    platform::RegisterResources(AppResources());
    Shot shot;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        CWnd* main = AfxGetMainWnd();
        QWidget* frame = main && main->m_hWnd ? View().WidgetOf(main->m_hWnd) : nullptr;
        if (!frame || !frame->isVisible() || shot.taken)
            return;
        shot = TakeShot(main->m_hWnd, path);
        // The window manager's close box: the program ends its dialog.
        frame->close();
    });
    watcher.start(20);
    // A program that never shows its dialog ends all the same.
    QTimer::singleShot(20000, [] { PostQuitMessage(1); });
    int code = AfxWinMain("", "varnel");
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(shot.taken);
    EXPECT_EQ(shot.title, QStringLiteral("Varnel Ver 1.9.6 ( MPEG-4 SD )"));
    EXPECT_EQ(shot.client, shot.expectedClient);
    EXPECT_EQ(shot.image, shot.frame) << "the PNG is the whole window";
    EXPECT_TRUE(shot.misplaced.empty()) << "controls off their rectangles: " << ::testing::PrintToString(shot.misplaced);
    EXPECT_TRUE(shot.clipped.empty()) << "texts cut: " << ::testing::PrintToString(shot.clipped);
}

} // namespace
} // namespace qtview
