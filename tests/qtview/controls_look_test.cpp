// How controls look and open in the real window: a drop-down list drops below its field as tall as its
// template, and the keyboard focus shows on the control that has it.
#include "qt_harness.h"

#include "res/resource.h"
#include "res/resources.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>

#include <cmath>

namespace qtview {
namespace {

// Each combo gets a different number of entries, so the list is tried long, short and with a
// single entry. Each drop-down is then opened, its place and height are checked, and its first
// visible row is clicked.
TEST(Controls, ADropDownListOpensBelowItsFieldAsTallAsItsTemplate)
{
    // The resources and the UI thread are set before the dialog is shown, and the UI thread is
    // cleared again at the end.
    platform::RegisterResources(AppResources());
    platform::SetUiThread(GetCurrentThreadId());
    HWND main = ShowProgramDialog(IDD_VARNEL_DIALOG, nullptr, [](HWND h) {
        // Adds the entries "entry 1" to "entry count" through the layer's messages, then selects
        // the index `selected`.
        auto fill = [h](int id, int count, int selected) {
            for (int i = 0; i < count; ++i) {
                std::string text = "entry " + std::to_string(i + 1);
                ::SendMessage(::GetDlgItem(h, id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            }
            ::SendMessage(::GetDlgItem(h, id), CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        };
        fill(IDC_COMBO_PORT, 50, 30);
        fill(IDC_COMBO_BAUD, 5, 4);
        fill(IDC_COMBO_DIRECTION, 1, 0);
    });
    ASSERT_NE(main, nullptr);
    // The factor from layer pixels to Qt pixels for this window.
    double scale = View().ScaleOf(main);
    for (int id : {IDC_COMBO_PORT, IDC_COMBO_BAUD, IDC_COMBO_DIRECTION}) {
        SCOPED_TRACE("combo " + std::to_string(id));
        HWND h = GetDlgItem(main, id);
        auto* combo = WidgetOf<QComboBox>(h);
        ASSERT_NE(combo, nullptr);
        RECT r = platform::FindWindowObject(h)->rect;
        // A combo's template rectangle includes its drop-down, so the list's height is the whole
        // scaled rectangle minus the field. Each edge is rounded on its own: with top 10, bottom
        // 110 and scale 1.5 this gives 165 - 15 = 150, and a 30-pixel field leaves 120.
        int listHeight = static_cast<int>(std::lround(r.bottom * scale) - std::lround(r.top * scale)) - combo->height();
        combo->showPopup();
        QWidget* popup = combo->view()->window();
        // The popup shows asynchronously, so events are pumped until it is visible.
        ASSERT_TRUE(PumpUntil([&] { return popup->isVisible(); }));
        QAbstractItemView* list = combo->view();
        int rows = list->model()->rowCount();
        // The popup's height around its rows: the popup's height minus the height of the list's
        // viewport.
        int frame = popup->height() - list->viewport()->height();
        // For example, a frame of 4 with 5 rows of 20 needs 104, which fits in 120. Otherwise the
        // popup must take exactly the template's height and scroll.
        bool allFit = frame + rows * list->sizeHintForRow(0) <= listHeight;

        EXPECT_EQ(popup->geometry().top(), combo->mapToGlobal(QPoint(0, combo->height())).y()) << "below the field";
        EXPECT_EQ(popup->geometry().left(), combo->mapToGlobal(QPoint(0, 0)).x());
        if (allFit) {
            EXPECT_LE(popup->height(), listHeight);
            EXPECT_FALSE(list->verticalScrollBar()->isVisible());
        } else {
            EXPECT_EQ(popup->height(), listHeight) << "the template's height";
            EXPECT_TRUE(list->verticalScrollBar()->isVisible());
        }
        // The selected entry, such as row 30 of the 50, must be scrolled into view when the list
        // opens.
        QRect current = list->visualRect(list->model()->index(combo->currentIndex(), 0));
        EXPECT_TRUE(list->viewport()->rect().contains(current.center())) << "the current entry shows";

        // The row under the pointer is the one chosen (Qt takes no release in the first moments after the
        // click that opened the list).
        QModelIndex first = list->indexAt(QPoint(4, 2));
        ASSERT_TRUE(first.isValid());
        // Waits past the double-click interval, with 100 ms to spare, before the click that
        // chooses.
        Pump(QApplication::doubleClickInterval() + 100);
        Click(list->viewport(), list->visualRect(first).center());
        EXPECT_TRUE(PumpUntil([&] { return !popup->isVisible(); }));
        // The layer's selection must now be the clicked row, so the row in the Qt list and the
        // index in the layer agree.
        EXPECT_EQ(::SendMessage(h, CB_GETCURSEL, 0, 0), first.row());
    }
    DestroyWindow(main);
    Pump(10);
    platform::SetUiThread(0);
}

using Focus = QtDialogTest;

// Each control looks different with the focus than without it; the default push button looks the part.
TEST_F(Focus, TheFocusedControlShowsItsFocus)
{
    using namespace testres;
    // The edit is where the focus is parked, so each of these controls is grabbed once without the
    // focus and once with it.
    for (int id : {kButton, kCheck, kCombo, kList, kRich}) {
        SCOPED_TRACE("control " + std::to_string(id));
        QWidget* widget = View().WidgetOf(Item(id));
        ::SetFocus(Item(kEdit));
        // Also waits for the view to catch up with the layer, so the first grab shows the state
        // without focus.
        ASSERT_TRUE(PumpUntil([&] { return !widget->hasFocus() && CaughtUp(); }));
        // Gives the widget time to repaint before it is grabbed.
        Pump(20);
        QImage without = widget->grab().toImage();
        ::SetFocus(Item(id));
        ASSERT_TRUE(PumpUntil([&] { return widget->hasFocus(); }));
        Pump(20);
        QImage with = widget->grab().toImage();
        EXPECT_NE(with, without);
    }
}

TEST(Controls, TheDefaultPushButtonLooksTheDefault)
{
    platform::RegisterResources(AppResources());
    platform::SetUiThread(GetCurrentThreadId());
    HWND about = ShowProgramDialog(IDD_ABOUTBOX, nullptr);
    ASSERT_NE(about, nullptr);
    auto* ok = WidgetOf<QPushButton>(GetDlgItem(about, IDOK));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    QImage asDefault = ok->grab().toImage();
    // Only the Qt widget loses its default state, so that the two grabs can be compared.
    ok->setDefault(false);
    EXPECT_NE(ok->grab().toImage(), asDefault) << "the default button's look differs from a plain one";
    DestroyWindow(about);
    Pump(10);
    platform::SetUiThread(0);
}

} // namespace
} // namespace qtview
