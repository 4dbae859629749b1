// The test template (one control of each class) through the Qt view: rendered at the layer's rectangles,
// every text fully visible, and each control's state in step with the layer, from any thread.
#include "qt_harness.h"

#include "platform/view/qt/qt_text.h"
#include "support/elapsed.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolButton>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace qtview {
namespace {

using namespace testres;

// Rounds a layer length to the nearest Qt pixel at the view's scale: 178 at 1.5 gives 267, and 15
// at 1.25 gives 19 (18.75 rounded).
int Scaled(int layerPixels, double scale) { return static_cast<int>(std::lround(layerPixels * scale)); }

// Scales each edge of the layer's rectangle on its own and takes width and height from the scaled
// edges. At 1.25, left 10 and right 25 become 13 and 31, a width of 18, where scaling the width of
// 15 alone would give 19.
QRect ScaledRect(HWND h, double scale)
{
    RECT r = platform::FindWindowObject(h)->rect;
    int left = Scaled(r.left, scale), top = Scaled(r.top, scale);
    return QRect(left, top, Scaled(r.right, scale) - left, Scaled(r.bottom, scale) - top);
}

// Counts distinct colours over every second pixel of every second row, a quarter of the image.
int ColoursIn(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

using TemplateDialog = QtDialogTest;

// Every control must sit at its layer rectangle scaled, to the pixel, and its text must fit its
// widget. A grab must then show a frame of client plus menu bar with content drawn.
TEST_F(TemplateDialog, RendersAtTheLayersRectanglesWithEveryTextFullyVisible)
{
    double scale = View().ScaleOf(dlg);
    EXPECT_GE(scale, 1.0);
    RECT client{};
    GetClientRect(dlg, &client);
    // Layer coordinates stay unscaled whatever the view's scale, while the Qt client is 360 by 178
    // scaled.
    EXPECT_EQ(client.right, 360) << "the layer keeps its own pixels";
    EXPECT_EQ(View().ClientOf(dlg)->size(), QSize(Scaled(360, scale), Scaled(178, scale)));
    for (int id : {kButton, kCheck, kStatic, kProgress, kList, kEdit, kMultiEdit, kRich, kSpinEdit, kSpin, kIp})
        EXPECT_EQ(View().WidgetOf(Item(id))->geometry(), ScaledRect(Item(id), scale)) << "control " << id;
    // The combo box's layer rectangle includes its dropped list, so only the top-left corner and
    // the width match, and the widget is shorter.
    QRect combo = View().WidgetOf(Item(kCombo))->geometry();
    EXPECT_EQ(combo.topLeft(), ScaledRect(Item(kCombo), scale).topLeft());
    EXPECT_EQ(combo.width(), ScaledRect(Item(kCombo), scale).width());
    EXPECT_LT(combo.height(), ScaledRect(Item(kCombo), scale).height()) << "the closed box, not its dropped list";

    auto* button = WidgetOf<QPushButton>(Item(kButton));
    // The text fits when its width plus the style's button margin on both sides is within the
    // button's width.
    int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 2 * margin, button->width());
    auto* check = WidgetOf<QCheckBox>(Item(kCheck));
    EXPECT_LE(check->sizeHint().width(), check->width());
    EXPECT_LE(check->fontMetrics().height(), check->height());
    auto* label = WidgetOf<QLabel>(Item(kStatic));
    // Wraps the label's text at its own width in an unbounded height of 1000, so the height it
    // needs is measured rather than clipped.
    QRect need = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1000), Qt::TextWordWrap, label->text());
    EXPECT_LE(need.height(), label->height());

    // The grab is saved to a file and read back, so the checks cover the image as written: its
    // size is the frame's in device pixels.
    QTemporaryDir dir;
    QString png = dir.filePath(QStringLiteral("template.png"));
    ASSERT_TRUE(View().WidgetOf(dlg)->grab().save(png));
    QImage shot(png);
    QWidget* frame = View().WidgetOf(dlg);
    EXPECT_EQ(shot.size(), frame->size() * frame->devicePixelRatio());
    // The frame holds the scaled client plus the template's menu bar and nothing else.
    EXPECT_EQ(frame->height(), View().ClientOf(dlg)->height() + frame->findChild<QMenuBar*>()->height());
    EXPECT_GT(ColoursIn(shot), 8) << "controls are drawn";
}

// The template's starting state is checked first. Then a worker thread changes every control, and
// each widget must follow.
TEST_F(TemplateDialog, EveryControlShowsTheLayersState)
{
    QWidget* frame = View().WidgetOf(dlg);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Test Dialog"));
    EXPECT_EQ(WidgetOf<QPushButton>(Item(kButton))->text(), QStringLiteral("Push"));
    EXPECT_FALSE(WidgetOf<QCheckBox>(Item(kCheck))->isChecked());
    auto* combo = WidgetOf<QComboBox>(Item(kCombo));
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), QStringLiteral("two"));
    EXPECT_EQ(combo->currentIndex(), 1);
    auto* label = WidgetOf<QLabel>(Item(kStatic));
    EXPECT_EQ(label->text(), QStringLiteral("Label"));
    EXPECT_TRUE(label->alignment() & Qt::AlignRight);
    EXPECT_EQ(WidgetOf<QListWidget>(Item(kList))->count(), 20);
    EXPECT_EQ(WidgetOf<QListWidget>(Item(kList))->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(WidgetOf<QPlainTextEdit>(Item(kMultiEdit))->isReadOnly());
    EXPECT_FALSE(WidgetOf<QLabel>(Item(kIconStatic))->pixmap().isNull()) << "the static icon";
    EXPECT_EQ(View().WidgetOf(Item(kSpin))->findChildren<QToolButton*>().size(), 2) << "the up-down's arrows";
    auto* bar = frame->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    // The File menu's four items: the first checkable, the second a separator, the third grayed,
    // the fourth a submenu.
    QMenu* file = bar->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->actions().size(), 4);
    EXPECT_TRUE(file->actions()[1]->isSeparator());
    EXPECT_FALSE(file->actions()[2]->isEnabled()) << "the grayed item";
    EXPECT_NE(file->actions()[3]->menu(), nullptr) << "the submenu";

    // A worker drives the controls; its calls run on the user-interface thread, and the widgets follow.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ::SendMessage(Item(kProgress), PBM_SETRANGE32, 0, 40);
        ::SendMessage(Item(kProgress), PBM_SETPOS, 30, 0);
        ::SendMessage(Item(kCheck), BM_SETCHECK, BST_CHECKED, 0);
        ::EnableWindow(Item(kButton), FALSE);
        ::ShowWindow(Item(kStatic), SW_HIDE);
        ::SetWindowText(Item(kEdit), "from worker");
        ::SetWindowText(Item(kMultiEdit), "one\r\ntwo");
        ::SendMessage(Item(kCombo), CB_SETCURSEL, 2, 0);
        ::SendMessage(Item(kCombo), CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("first"));
        ::SendMessage(Item(kList), LB_DELETESTRING, 0, 0);
        ::SendMessage(Item(kList), LB_SELITEMRANGEEX, 2, 4);
        ::SendMessage(Item(kIp), IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 1, 20));
        ::SendMessage(Item(kSpin), UDM_SETRANGE32, 2000, 4500);
        ::SendMessage(Item(kSpin), UDM_SETPOS, 0, 2100);
        ::CheckMenuItem(::GetMenu(dlg), kMenuItem, MF_CHECKED);
        ::SetWindowText(dlg, "Renamed");
        done = true;
    });
    // The worker's calls run on this thread while it pumps, so the test pumps until the worker is
    // done and joins only then. CaughtUp then brings the widgets up to date.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    ASSERT_TRUE(CaughtUp());
    auto* progress = WidgetOf<QProgressBar>(Item(kProgress));
    EXPECT_EQ(progress->maximum(), 40);
    EXPECT_EQ(progress->value(), 30);
    EXPECT_TRUE(WidgetOf<QCheckBox>(Item(kCheck))->isChecked());
    EXPECT_FALSE(WidgetOf<QPushButton>(Item(kButton))->isEnabled());
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(WidgetOf<QLineEdit>(Item(kEdit))->text(), QStringLiteral("from worker"));
    EXPECT_EQ(WidgetOf<QPlainTextEdit>(Item(kMultiEdit))->toPlainText(), QStringLiteral("one\ntwo"));
    // Selecting index 2 and then inserting at 0 grows three items to four and pushes the selection
    // from 2 to 3.
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("first"));
    EXPECT_EQ(combo->currentIndex(), 3) << "the selection moved with the insertion";
    auto* list = WidgetOf<QListWidget>(Item(kList));
    // Deleting row 0 of 20 leaves 19, with the former second line first. LB_SELITEMRANGEEX 2, 4
    // selects rows 2 to 4 inclusive.
    ASSERT_EQ(list->count(), 19);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("line 1"));
    std::vector<int> selected;
    for (auto* it : list->selectedItems())
        selected.push_back(list->row(it));
    // Sorted, since selectedItems gives no row order.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<int>{2, 3, 4}));
    auto parts = View().WidgetOf(Item(kIp))->findChildren<QLineEdit*>();
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0]->text() + "." + parts[3]->text(), QStringLiteral("192.20"));
    // UDM_SETPOS 2100 lies within the range 2000 to 4500, so the buddy edit shows it unchanged.
    EXPECT_EQ(WidgetOf<QLineEdit>(Item(kSpinEdit))->text(), QStringLiteral("2100")) << "the buddy shows the position";
    EXPECT_TRUE(bar->actions()[0]->menu()->actions()[0]->isChecked());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Renamed"));
}

// Appends 50 lines at the rich edit's end, then selects and replaces, and the Qt text view must
// follow each step.
TEST_F(TemplateDialog, RichEditAppendsAndFollowsTheCaret)
{
    HWND rich = Item(kRich);
    for (int i = 0; i < 50; ++i) {
        std::string line = "received line " + std::to_string(i) + "\r\n";
        ::SendMessage(rich, EM_SETSEL, static_cast<WPARAM>(-1), -1);
        // EM_SETSEL with -1 drops the selection first; the caret then moves to the text's length,
        // where EM_REPLACESEL appends.
        LONG n = static_cast<LONG>(::SendMessage(rich, WM_GETTEXTLENGTH, 0, 0));
        ::SendMessage(rich, EM_SETSEL, n, n);
        ::SendMessage(rich, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
    }
    ASSERT_TRUE(CaughtUp());
    auto* text = WidgetOf<QPlainTextEdit>(rich);
    // Fifty lines, each ending in a line break, leave 51 blocks, the last one empty.
    EXPECT_EQ(text->document()->blockCount(), 51);
    EXPECT_EQ(text->document()->findBlockByNumber(49).text(), QStringLiteral("received line 49"));
    EXPECT_TRUE(text->textCursor().atEnd());
    ::SendMessage(rich, EM_SETSEL, 9, 13);
    ASSERT_TRUE(CaughtUp());
    EXPECT_EQ(text->textCursor().selectedText(), QStringLiteral("line"));
    ::SetWindowText(rich, "replaced");
    ASSERT_TRUE(CaughtUp());
    EXPECT_EQ(text->toPlainText(), QStringLiteral("replaced"));
}

// A console's pace: lines come from a worker far faster than paints. The widgets take them in batches, and
// end up showing exactly the layer's lines in order.
TEST_F(TemplateDialog, LinesFasterThanPaintsShowInBatchesExactlyAndInOrder)
{
    constexpr int kLines = 3000;
    constexpr int kKept = 50;
    auto* list = WidgetOf<QListWidget>(Item(kList));
    auto* text = WidgetOf<QPlainTextEdit>(Item(kRich));
    int insertions = 0;
    // Each rowsInserted signal is one batch the list took in; the count bounds batches against the
    // time taken.
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, [&] { ++insertions; });
    std::atomic<bool> done{false};
    const auto start = support::Clock::now();
    std::thread worker([&] {
        HWND lines = Item(kList), rich = Item(kRich);
        for (int i = 0; i < kLines; ++i) {
            std::string line = "received line " + std::to_string(i);
            ::SendMessage(lines, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
            // The list keeps only its newest kKept lines, dropping the oldest once the count
            // passes 50, as the consoles do.
            if (::SendMessage(lines, LB_GETCOUNT, 0, 0) > kKept)
                ::SendMessage(lines, LB_DELETESTRING, 0, 0);
            line += "\r\n";
            ::SendMessage(rich, EM_SETSEL, static_cast<WPARAM>(-1), -1);
            ::SendMessage(rich, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
        }
        done = true;
    });
    // 3000 lines from a worker get twice the usual patience.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 60000));
    worker.join();
    ASSERT_TRUE(CaughtUp());
    // Measured after CaughtUp, so the time covers every batch the widgets took. For 1500 ms the
    // bound below allows 152 batches against 3000 lines.
    const long elapsedMs = support::MsSince(start);

    ASSERT_EQ(list->count(), kKept);
    for (int i = 0; i < kKept; ++i)
        EXPECT_EQ(list->item(i)->text().toStdString(), "received line " + std::to_string(kLines - kKept + i));
    auto layerText = platform::FindWindowObject(Item(kRich))->text;
    QString shown = text->toPlainText();
    // Each of the 3000 appended lines ends in \r\n, shown as one \n. The view holds exactly 3000
    // breaks, and ToLayerLines must turn its text back into the layer's own.
    EXPECT_EQ(shown.count(QChar('\n')), kLines);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("received line %1\n").arg(kLines - 1)));
    EXPECT_EQ(platform::view::qt::ToLayerLines(shown), layerText);
    EXPECT_TRUE(text->textCursor().atEnd());
    // At most one batch a frame, however slowly a loaded machine passes the lines (a frame is 15 ms).
    EXPECT_LE(insertions, elapsedMs / 10 + 2) << "the list took its lines in batches; " << elapsedMs << " ms";
    EXPECT_FALSE(text->document()->isUndoAvailable()) << "appended text keeps no undo";
}

} // namespace
} // namespace qtview
