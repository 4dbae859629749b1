// The program's main dialog through the Qt view: rendered to a PNG (the README's screenshot, written to
// $VARNEL_SCREENSHOT when set) whose size follows the layer's rectangles, with every text fully visible; a
// file named at start shows as one chosen with Load.
#include "qt_harness.h"

#include "res/resource.h"
#include "res/resources.h"
#include "support/app_fixture.h"
#include "support/pty.h"
#include "win32/controls.h"

#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <functional>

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

// Runs the program whole and returns its exit code. Once its main window shows, `shown` runs on it (once,
// also when it runs a modal loop meanwhile), then the window is closed by the window manager's close box and
// the program ends its dialog. A program that never shows its window ends all the same.
int RunProgramUntilShown(const std::function<void(HWND main, QWidget* frame)>& shown)
{
    platform::RegisterResources(AppResources());
    bool ran = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        CWnd* main = AfxGetMainWnd();
        QWidget* frame = main && main->m_hWnd ? View().WidgetOf(main->m_hWnd) : nullptr;
        if (!frame || !frame->isVisible() || ran)
            return;
        ran = true;
        shown(main->m_hWnd, frame);
        frame->close();
    });
    watcher.start(20);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { PostQuitMessage(1); });
    giveUp.start(kPatienceMs);
    return AfxWinMain("", "varnel");
}

TEST(MainDialog, RendersToAPngAtTheLayersRectangles)
{
    support::TempCurrentDir dir;
    QString path = qEnvironmentVariableIsEmpty("VARNEL_SCREENSHOT")
                       ? QString::fromStdString(dir.Path() + "/main.png")
                       : qEnvironmentVariable("VARNEL_SCREENSHOT");
    Shot shot;
    int code = RunProgramUntilShown([&](HWND main, QWidget*) { shot = TakeShot(main, path); });
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(shot.taken);
    EXPECT_EQ(shot.title, QStringLiteral("Varnel Ver 1.9.6 ( MPEG-4 SD )"));
    EXPECT_EQ(shot.client, shot.expectedClient);
    EXPECT_EQ(shot.image, shot.frame) << "the PNG is the whole window";
    EXPECT_TRUE(shot.misplaced.empty()) << "controls off their rectangles: " << ::testing::PrintToString(shot.misplaced);
    EXPECT_TRUE(shot.clipped.empty()) << "texts cut: " << ::testing::PrintToString(shot.clipped);
}

// What the main dialog shows of the chosen file: the window's outer size and the status line.
struct StatusShot {
    bool taken = false;
    std::string frame; // "width x height"
    QString text;
    QImage image;
};

// Runs the program with a complete settings file whose image line is `imageLine` (it connects at start, to a
// pseudo-terminal as COM1); once the window shows, `choose` runs on it, then the status line is taken and the
// window closed.
StatusShot RunWithSettings(const support::TempCurrentDir& dir, const std::string& imageLine,
                           const std::function<void(HWND)>& choose)
{
    support::PtyPair box;
    support::DeviceFolder::Link("com1", box.SlavePath());
    dir.WriteFile("varnel.cfg", "COM1\n4\nKEEP\nDOWNLOAD\nSTAY\nNO\n120\n80\n" + imageLine + "\n-\n-\n");
    StatusShot shot;
    int code = RunProgramUntilShown([&](HWND main, QWidget* frame) {
        choose(main);
        auto* status = WidgetOf<QLabel>(GetDlgItem(main, IDC_STATIC_STATUS));
        if (status && CaughtUp()) {
            shot.frame = std::to_string(frame->frameGeometry().width()) + " x " +
                         std::to_string(frame->frameGeometry().height());
            shot.text = status->text();
            shot.image = status->grab().toImage();
            shot.taken = true;
        }
    });
    EXPECT_EQ(code, 0);
    support::DeviceFolder::Unlink("com1");
    return shot;
}

// A long image name from the settings file: the dialog keeps its size, and the name shows as it does when
// the same file is chosen with Load.
TEST(MainDialog, ALongImageNameAtStartShowsAsWhenLoaded)
{
    support::TempCurrentDir dir;
    std::string name = "satellite-receiver-main-firmware-image-with-a-name-longer-than-the-status-line-release-7.bin";
    std::string path = dir.WriteFile(name, std::string(4096, 'x'));

    StatusShot atStart = RunWithSettings(dir, path, [](HWND) {});
    StatusShot loaded = RunWithSettings(dir, "", [&](HWND main) {
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* d = ShownTopLevel<QFileDialog>();
            if (!d)
                return;
            answer.stop();
            TypeFileName(d, path);
            static_cast<QDialog*>(d)->accept();
        });
        answer.start(5);
        // The click runs Load's modal file dialog, answered meanwhile.
        Click(WidgetOf<QPushButton>(GetDlgItem(main, ID_LOAD)));
    });
    ASSERT_TRUE(atStart.taken);
    ASSERT_TRUE(loaded.taken);
    EXPECT_EQ(atStart.text, QString::fromStdString(name + "  4096 Bytes"));
    EXPECT_EQ(loaded.text, atStart.text);
    EXPECT_EQ(atStart.frame, loaded.frame) << "the dialog keeps its size";
    EXPECT_TRUE(atStart.image == loaded.image) << "the status line looks the same both ways";
}

} // namespace
} // namespace qtview
