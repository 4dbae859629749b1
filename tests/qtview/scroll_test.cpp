// Scrolled controls in the real window: the scroll bar's thumb stands where the text is, at the top, in the
// middle and at the end, in the consoles' text views and line list and in a drop-down list, also while lines
// keep coming.
#include "qt_harness.h"

#include "res/resource.h"

#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace qtview {
namespace {

// The rectangle of one part of a scroll bar, as its style draws it now.
QRect PartOf(QScrollBar* bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// Where the scroll bar draws its thumb, from 0 (the top of its groove) to 1 (the bottom); `room` is the
// thumb's way in pixels.
double ThumbPlace(QScrollBar* bar, int& room)
{
    QRect groove = PartOf(bar, QStyle::SC_ScrollBarGroove);
    QRect thumb = PartOf(bar, QStyle::SC_ScrollBarSlider);
    room = groove.height() - thumb.height();
    return room > 0 ? double(thumb.top() - groove.top()) / room : 0.0;
}

// The thumb stands at that place of its groove, to a pixel, and so where the scroll bar's value is.
::testing::AssertionResult ThumbAt(QScrollBar* bar, double place)
{
    double valuePlace = bar->maximum() > bar->minimum()
                            ? double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum())
                            : 0.0;
    int room = 0;
    double thumb = ThumbPlace(bar, room);
    double pixel = 1.0 / std::max(1, room);
    if (std::abs(thumb - place) <= pixel && std::abs(valuePlace - place) <= pixel)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the thumb stands at " << thumb << " of its groove and the value at "
                                         << valuePlace << ", not at " << place;
}

// Seen on the screen, the thumb is what stands out of its groove: darker than the groove around it, so that a
// person reading the bar takes the thumb for the thumb.
::testing::AssertionResult ThumbStandsOut(QScrollBar* bar)
{
    QRect groove = PartOf(bar, QStyle::SC_ScrollBarGroove);
    QRect thumb = PartOf(bar, QStyle::SC_ScrollBarSlider);
    if (groove.height() < thumb.height() + 20)
        return ::testing::AssertionFailure() << "no room for the thumb to move";
    QImage shot = bar->grab().toImage();
    // The groove's middle row away from the thumb, against the thumb's middle.
    int across = groove.center().x();
    int grooveRow = thumb.center().y() < groove.center().y() ? groove.bottom() - 5 : groove.top() + 5;
    int thumbLight = QColor(shot.pixel(across, thumb.center().y())).lightness();
    int grooveLight = QColor(shot.pixel(across, grooveRow)).lightness();
    if (thumbLight + 40 < grooveLight)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the thumb (lightness " << thumbLight
                                         << ") does not stand out of its groove (" << grooveLight << ")";
}

// A scrolled control of a program dialog: how the program fills it, what it shows at its top, and the place
// of that in its content (0 the first line, 1 the last page).
struct Scrolled {
    const char* name;
    UINT dialog;
    int control;
    std::function<void(HWND, int from, int count)> add; // lines numbered from `from`, as the program adds them
    std::function<QScrollBar*(QWidget*)> bar;
    std::function<int(QWidget*)> topLine; // the number of the line shown first
};

// Runs the loops until the view has made the layer's changes and the control, laid out again, shows what
// `shows` asks; false at the time-out.
bool Settles(const std::function<bool()>& shows) { return CaughtUp() && PumpUntil(shows); }

std::string Line(int n) { return "box line " + std::to_string(n) + " of the output"; }

// As the consoles append a line: at the end of the text, where the caret then stands.
void AppendLines(HWND h, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        std::string line = Line(i) + "\r\n";
        LRESULT n = ::SendMessage(h, WM_GETTEXTLENGTH, 0, 0);
        ::SendMessage(h, EM_SETSEL, static_cast<WPARAM>(n), n);
        ::SendMessage(h, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
    }
}

int TextTopLine(QWidget* w)
{
    auto* text = qobject_cast<QPlainTextEdit*>(w);
    QString first = text->cursorForPosition(QPoint(4, 4)).block().text();
    return first.section(QChar(' '), 2, 2).toInt();
}

QScrollBar* TextBar(QWidget* w) { return qobject_cast<QPlainTextEdit*>(w)->verticalScrollBar(); }

const Scrolled kTextViews[] = {
    {"telnet output", IDD_TELNET_DIALOG, IDC_EDIT_OUTPUT, AppendLines, TextBar, TextTopLine},
    {"debug text view", IDD_DEBUG_DIALOG, IDC_RICHEDIT_TEXT, AppendLines, TextBar, TextTopLine},
};

using Scrolling = ProgramDialogTest;

// The consoles' text views: the program's appends keep the caret, the text and the thumb at the end; the
// person's scrolling moves text and thumb together; new lines bring both back to the end. The thumb shows
// darker than its groove wherever it stands.
TEST_F(Scrolling, ATextViewsThumbStandsWhereItsTextIs)
{
    for (const Scrolled& c : kTextViews) {
        SCOPED_TRACE(c.name);
        HWND dlg = Show(c.dialog);
        ASSERT_NE(dlg, nullptr);
        HWND h = GetDlgItem(dlg, c.control);
        QWidget* w = View().WidgetOf(h);
        c.add(h, 0, 400);
        ASSERT_TRUE(CaughtUp());
        QScrollBar* bar = c.bar(w);
        // The scroll bar shows once the text view has laid the text out.
        ASSERT_TRUE(PumpUntil([&] { return bar->isVisible() && bar->maximum() > 300; })) << "the text scrolls";
        EXPECT_EQ(bar->value(), bar->maximum()) << "at the end, where the caret is";
        EXPECT_TRUE(ThumbAt(bar, 1.0)) << "the thumb at the bottom";
        EXPECT_TRUE(ThumbStandsOut(bar));
        EXPECT_EQ(c.topLine(w), bar->maximum()) << "the last page shows";

        struct Place {
            QAbstractSlider::SliderAction action;
            int value; // -1: the minimum, -2: the maximum, else that line
        };
        for (Place p : {Place{QAbstractSlider::SliderToMinimum, -1}, Place{QAbstractSlider::SliderMove, 100},
                        Place{QAbstractSlider::SliderToMaximum, -2}, Place{QAbstractSlider::SliderToMinimum, -1}}) {
            if (p.action == QAbstractSlider::SliderMove)
                bar->setSliderPosition(p.value);
            bar->triggerAction(p.action);
            auto wanted = [&] { return p.value == -1 ? 0 : p.value == -2 ? bar->maximum() : p.value; };
            ASSERT_TRUE(Settles([&] { return bar->value() == wanted() && c.topLine(w) == wanted(); }))
                << "scrolled to line " << wanted() << ", the scroll bar at " << bar->value() << " and the text at "
                << c.topLine(w);
            int want = wanted();
            SCOPED_TRACE("scrolled to line " + std::to_string(want));
            EXPECT_EQ(bar->value(), want);
            EXPECT_EQ(c.topLine(w), want) << "the text follows the scroll bar";
            EXPECT_TRUE(ThumbAt(bar, double(want) / bar->maximum())) << "the thumb stands where the text is";
            EXPECT_TRUE(ThumbStandsOut(bar));
        }

        // At the top when the box prints again: the caret goes to the end, and the text and thumb with it.
        int before = bar->maximum();
        c.add(h, 400, 50);
        ASSERT_TRUE(Settles([&] {
            return bar->maximum() > before && bar->value() == bar->maximum() && c.topLine(w) == bar->maximum();
        })) << "the scroll bar at " << bar->value() << " of " << bar->maximum() << " and the text at " << c.topLine(w);
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_EQ(c.topLine(w), bar->maximum());
        EXPECT_TRUE(ThumbAt(bar, 1.0));
        Destroy(dlg);
    }
}

// The debug console's line list keeps its newest lines; the person's scrolling moves its top line, thumb and
// the layer's top index together, and lines that come and go meanwhile leave them in step.
TEST_F(Scrolling, AListsThumbStandsWhereItsLinesAre)
{
    HWND dlg = Show(IDD_DEBUG_DIALOG);
    ASSERT_NE(dlg, nullptr);
    HWND h = GetDlgItem(dlg, IDC_LIST_LINES);
    auto* list = WidgetOf<QListWidget>(h);
    int next = 0;
    auto print = [&](int count) {
        for (int i = 0; i < count; ++i, ++next) {
            std::string line = Line(next);
            ::SendMessage(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
            if (::SendMessage(h, LB_GETCOUNT, 0, 0) > 500)
                ::SendMessage(h, LB_DELETESTRING, 0, 0);
        }
    };
    print(800);
    ASSERT_TRUE(CaughtUp());
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_TRUE(PumpUntil([&] { return bar->isVisible() && bar->maximum() > 400; })) << "the list scrolls";
    auto topRow = [&] { return list->indexAt(QPoint(4, 4)).row(); };
    auto layerTop = [&] { return ::SendMessage(h, LB_GETTOPINDEX, 0, 0); };
    for (int to : {0, 250, -1, 0}) {
        int want = to < 0 ? bar->maximum() : to;
        SCOPED_TRACE("scrolled to row " + std::to_string(want));
        bar->setSliderPosition(want);
        bar->triggerAction(QAbstractSlider::SliderMove);
        // The list lays its rows out after a change.
        ASSERT_TRUE(Settles([&] { return topRow() == want && layerTop() == want; }))
            << "the list shows row " << topRow() << " and the layer says " << layerTop();
        EXPECT_EQ(topRow(), want);
        EXPECT_EQ(layerTop(), want) << "the layer knows";
        EXPECT_TRUE(ThumbAt(bar, double(want) / bar->maximum()));
    }
    // Scrolled into the middle while lines come and go: the list shows the same row number, as the layer says.
    bar->setSliderPosition(250);
    bar->triggerAction(QAbstractSlider::SliderMove);
    print(120);
    ASSERT_TRUE(Settles([&] { return topRow() == 250 && bar->value() == 250 && layerTop() == 250; }))
        << "the list shows row " << topRow() << ", the scroll bar at " << bar->value() << " and the layer says "
        << layerTop();
    EXPECT_EQ(topRow(), 250);
    EXPECT_EQ(bar->value(), 250);
    EXPECT_EQ(layerTop(), 250);
    EXPECT_TRUE(ThumbAt(bar, 250.0 / bar->maximum()));
    EXPECT_EQ(list->item(250)->text().toStdString(), Line(next - 500 + 250));
}

// A drop-down list opens with its selection in view and its thumb where that entry stands.
TEST_F(Scrolling, ADropDownListsThumbStandsAtItsSelection)
{
    HWND dlg = Show(IDD_VARNEL_DIALOG);
    ASSERT_NE(dlg, nullptr);
    HWND h = GetDlgItem(dlg, IDC_COMBO_PORT);
    for (int i = 1; i <= 50; ++i) {
        std::string name = "COM" + std::to_string(i);
        ::SendMessage(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    auto* combo = WidgetOf<QComboBox>(h);
    for (int selected : {0, 49, 24}) {
        SCOPED_TRACE("entry " + std::to_string(selected));
        ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        ASSERT_TRUE(CaughtUp());
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(PumpUntil([&] { return view->isVisible(); }));
        QScrollBar* bar = view->verticalScrollBar();
        auto selectionShows = [&] {
            QRect current = view->visualRect(view->model()->index(selected, 0));
            return view->viewport()->rect().contains(current.center());
        };
        // The list scrolls to its selection once it has laid itself out.
        ASSERT_TRUE(Settles([&] { return bar->maximum() > 0 && selectionShows(); }))
            << "the scroll bar at " << bar->value() << " of " << bar->maximum();
        ASSERT_GT(bar->maximum(), 0) << "the list scrolls";
        EXPECT_TRUE(selectionShows()) << "the selection shows";
        // The thumb stands where the shown rows are: at the ends for the first and the last entry.
        double shown = double(view->indexAt(QPoint(2, 2)).row()) / (view->model()->rowCount() - bar->pageStep());
        EXPECT_TRUE(ThumbAt(bar, selected == 0 ? 0.0 : selected == 49 ? 1.0 : shown));
        combo->hidePopup();
        ASSERT_TRUE(PumpUntil([&] { return !view->isVisible(); }));
    }
}

} // namespace
} // namespace qtview
