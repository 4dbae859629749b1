// A person's input on the Qt widgets reaches the layer as the right messages.
#include "qt_harness.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <cmath>

namespace qtview {
namespace {

using namespace testres;
using Input = QtDialogTest;

// Builds the log line that the test dialog records for a WM_COMMAND, such as "command 1001 0".
std::string Command(int id, int code) { return "command " + std::to_string(id) + " " + std::to_string(code); }

TEST_F(Input, ClicksAndComboSelectionsBecomeCommands)
{
    Click(WidgetOf<QPushButton>(Item(kButton)));
    EXPECT_TRUE(WaitLog(Command(kButton, BN_CLICKED)));

    auto* check = WidgetOf<QCheckBox>(Item(kCheck));
    Click(check);
    EXPECT_TRUE(WaitLog(Command(kCheck, BN_CLICKED)));
    // The click also sets the layer's check state to 1, and the Qt box follows it.
    EXPECT_EQ(platform::FindWindowObject(Item(kCheck))->button.check, 1);
    EXPECT_TRUE(check->isChecked());

    auto* combo = WidgetOf<QComboBox>(Item(kCombo));
    combo->showPopup();
    QAbstractItemView* items = combo->view();
    ASSERT_TRUE(PumpUntil([&] { return items->isVisible(); }));
    // Clicks the third row (index 2) of the open list.
    Click(items->viewport(), items->visualRect(items->model()->index(2, 0)).center());
    EXPECT_TRUE(WaitLog(Command(kCombo, CBN_SELCHANGE)));
    EXPECT_EQ(platform::FindWindowObject(Item(kCombo))->list.curSel, 2);

    // A disabled button sends nothing.
    ::EnableWindow(Item(kButton), FALSE);
    // Clears the log so that the earlier click cannot satisfy the check below.
    dialog->ClearLog();
    Click(WidgetOf<QPushButton>(Item(kButton)));
    // Nothing is expected to arrive, so there is no log line to wait for; a fixed pump stands in.
    Pump(20);
    EXPECT_FALSE(dialog->Saw(Command(kButton, BN_CLICKED)));
}

TEST_F(Input, KeysPassThePreTranslateChainAsVirtualKeys)
{
    ::SetFocus(Item(kEdit));
    auto* edit = WidgetOf<QLineEdit>(Item(kEdit));
    // Nothing but the layer's SetFocus moves the focus here.
    ASSERT_TRUE(PumpUntil([&] { return edit->hasFocus(); })) << "Qt's focus follows the layer's";

    // Typing reaches Qt's line edit, and its text reaches the layer.
    PressKey(edit, Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
    PressKey(edit, Qt::Key_I, Qt::ShiftModifier, QStringLiteral("I"));
    EXPECT_EQ(platform::FindWindowObject(Item(kEdit))->text, "hI");
    // A log line reads as the message, the virtual key in decimal, then the held modifier ('-' for
    // none, 'S' for Shift).
    EXPECT_TRUE(dialog->Saw("keydown 72 -"));
    EXPECT_TRUE(dialog->Saw("keydown 73 S")) << "the letter's key with Shift held";
    EXPECT_TRUE(dialog->Saw(Command(kEdit, EN_CHANGE)));

    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::string seen; // the message, the virtual key, the modifiers in the key-state table
        bool swallowed;
    };
    // `swallowed` tells whether the pre-translate chain consumed the key. Alt combinations and F10
    // arrive as syskeydown.
    const Case cases[] = {
        {Qt::Key_F5, Qt::NoModifier, "keydown 116 -", true},
        {Qt::Key_C, Qt::ControlModifier, "keydown 67 C", true},
        {Qt::Key_X, Qt::AltModifier, "syskeydown 88 A", false},
        {Qt::Key_F10, Qt::NoModifier, "syskeydown 121 -", false},
        {Qt::Key_F2, Qt::ShiftModifier, "keydown 113 S", false},
    };
    for (const Case& c : cases) {
        dialog->ClearLog();
        PressKey(edit, c.key, c.modifiers, QString());
        EXPECT_TRUE(dialog->Saw(c.seen)) << c.seen;
        // Takes the middle word, the virtual key: in "keydown 116 -" the spaces are at 7 and 11,
        // which gives "116".
        std::string vk = c.seen.substr(c.seen.find(' ') + 1, c.seen.rfind(' ') - c.seen.find(' ') - 1);
        EXPECT_EQ(dialog->Saw("swallowed " + vk), c.swallowed) << c.seen;
    }
    EXPECT_EQ(edit->text(), QStringLiteral("hI")) << "a swallowed Ctrl+C never reached the edit";
    // The high bit is clear once the release of Ctrl has reached the key-state table.
    EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0) << "the key state table follows the releases";

    // The dialog keys: Tab moves the layer's focus and Qt's follows; Escape cancels.
    PressKey(edit, Qt::Key_Tab);
    // The layer's Tab order puts the multi-line edit after the edit.
    EXPECT_EQ(GetFocus(), Item(kMultiEdit));
    EXPECT_TRUE(PumpUntil([&] { return View().WidgetOf(Item(kMultiEdit))->hasFocus(); }));
    PressKey(edit, Qt::Key_Escape);
    EXPECT_TRUE(WaitLog("cancel"));
}

TEST_F(Input, ComboArrowKeysAndClickFocusReachTheLayer)
{
    auto* combo = WidgetOf<QComboBox>(Item(kCombo));
    // A mouse click in Qt must move the layer's focus too, not only Qt's.
    Click(WidgetOf<QLineEdit>(Item(kEdit)));
    EXPECT_TRUE(PumpUntil([&] { return GetFocus() == Item(kEdit); })) << "a click gives the layer's focus";
    ::SetFocus(Item(kCombo));
    ASSERT_TRUE(PumpUntil([&] { return combo->hasFocus(); }));
    // Down moves the selection, and both the layer and the widget must show index 2.
    PressKey(combo, Qt::Key_Down);
    EXPECT_TRUE(WaitLog(Command(kCombo, CBN_SELCHANGE)));
    EXPECT_EQ(platform::FindWindowObject(Item(kCombo))->list.curSel, 2);
    EXPECT_EQ(combo->currentIndex(), 2);
}

TEST_F(Input, QtsFocusFollowsTheLayersAlsoWhenADialogPassesItOn)
{
    auto* edit = WidgetOf<QLineEdit>(Item(kEdit));
    ::SetFocus(Item(kEdit));
    ::SetFocus(dlg); // the dialog hands the focus to its last control
    EXPECT_EQ(GetFocus(), Item(kEdit));
    EXPECT_TRUE(PumpUntil([&] { return edit->hasFocus(); }));
}

TEST_F(Input, ListBoxClicksAndKeysSelectThroughTheLayer)
{
    auto* list = WidgetOf<QListWidget>(Item(kList));
    auto row = [&](int i) { return list->visualItemRect(list->item(i)).center(); };
    Click(list->viewport(), row(1));
    // A Shift click extends from row 1 to row 3, and a Ctrl click then adds row 5, which becomes
    // the anchor and the caret.
    Click(list->viewport(), row(3), Qt::ShiftModifier);
    Click(list->viewport(), row(5), Qt::ControlModifier);
    auto w = platform::FindWindowObject(Item(kList));
    EXPECT_EQ(w->list.anchor, 5);
    EXPECT_EQ(w->list.caret, 5);
    std::vector<int> layer, shown;
    // The test list has at least 20 rows, and each is compared between the layer's flags and Qt's.
    for (int i = 0; i < 20; ++i) {
        if (w->list.selected[static_cast<std::size_t>(i)])
            layer.push_back(i);
        if (list->item(i)->isSelected())
            shown.push_back(i);
    }
    EXPECT_EQ(layer, (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(shown, layer);
    EXPECT_EQ(GetFocus(), Item(kList));
    // Shift+Down moves the caret to 6 and extends from anchor 5.
    PressKey(list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(w->list.caret, 6);
    EXPECT_EQ(w->list.anchor, 5);
    EXPECT_TRUE(list->item(6)->isSelected());
}

TEST_F(Input, ScrollingAListAndSelectingTextReachTheLayer)
{
    auto* list = WidgetOf<QListWidget>(Item(kList));
    ASSERT_TRUE(CaughtUp());
    ASSERT_GT(list->verticalScrollBar()->maximum(), 6) << "the test list scrolls";
    list->verticalScrollBar()->setValue(6);
    // The scroll bar's value reaches the layer as the top index without any pumping.
    EXPECT_EQ(::SendMessage(Item(kList), LB_GETTOPINDEX, 0, 0), 6);
    // The program scrolls back to where it had the list before: the widget follows.
    ::SendMessage(Item(kList), LB_SETTOPINDEX, 0, 0);
    ASSERT_TRUE(CaughtUp());
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);

    // Selections in layer bytes: a multi-line edit shows each CR LF as one line end. The read-only one is
    // selected too (to copy from it), and a selection made backwards counts from its start.
    ::SetWindowText(Item(kEdit), "hello world");
    ::SetWindowText(Item(kMultiEdit), "ab\r\ncd\r\nef");
    ASSERT_TRUE(CaughtUp());
    auto selection = [&](int id) {
        DWORD start = 0, end = 0;
        ::SendMessage(Item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return std::make_pair(start, end);
    };
    // A negative length selects backwards: from 11 back to 6. The layer gets the start first, as
    // (6, 11).
    WidgetOf<QLineEdit>(Item(kEdit))->setSelection(11, -5);
    EXPECT_EQ(selection(kEdit), std::make_pair(DWORD{6}, DWORD{11}));
    auto* text = WidgetOf<QPlainTextEdit>(Item(kMultiEdit));
    QTextCursor cursor(text->document());
    // In Qt's text "ab\ncd\nef", 3 is 'c' and 8 is the end. One and two CRs come before them in
    // the layer's bytes, so they become 4 and 10.
    cursor.setPosition(3); // "cd", a line end, "ef"
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    EXPECT_EQ(selection(kMultiEdit), std::make_pair(DWORD{4}, DWORD{10}));
}

TEST_F(Input, EditsUpDownAndAddressFieldTakeTyping)
{
    ::SendMessage(Item(kSpin), UDM_SETRANGE32, 2000, 4500);
    ::SendMessage(Item(kSpin), UDM_SETPOS, 0, 2000);
    // The up-down widget is made of two arrow buttons, the first of which steps up.
    auto arrows = View().WidgetOf(Item(kSpin))->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    Click(arrows[0]);
    // One step up from 2000 is written into the buddy edit, in the layer and in Qt.
    EXPECT_EQ(platform::FindWindowObject(Item(kSpinEdit))->text, "2001");
    EXPECT_EQ(WidgetOf<QLineEdit>(Item(kSpinEdit))->text(), QStringLiteral("2001"));
    ::SetFocus(Item(kSpinEdit));
    PressKey(WidgetOf<QLineEdit>(Item(kSpinEdit)), Qt::Key_Down);
    EXPECT_EQ(platform::FindWindowObject(Item(kSpinEdit))->text, "2000") << "the arrow keys step the buddy";

    // The address field is four line edits, one per octet, each typed into in turn.
    auto parts = View().WidgetOf(Item(kIp))->findChildren<QLineEdit*>();
    ASSERT_EQ(parts.size(), 4);
    ::SetFocus(Item(kIp));
    const char* octets[] = {"10", "0", "0", "7"};
    for (int i = 0; i < 4; ++i) {
        parts[i]->setFocus();
        // The key for each digit is Qt::Key_0 plus its value.
        for (const char* c = octets[i]; *c; ++c)
            PressKey(parts[i], Qt::Key_0 + (*c - '0'), Qt::NoModifier, QString(QChar(*c)));
    }
    auto ip = platform::FindWindowObject(Item(kIp));
    EXPECT_FALSE(ip->ipAddress.blank);
    // The four typed octets, packed in order, make the layer's address.
    EXPECT_EQ(ip->ipAddress.address, static_cast<DWORD>(MAKEIPADDRESS(10, 0, 0, 7)));
    EXPECT_TRUE(dialog->Saw(Command(kIp, EN_CHANGE)));
}

TEST_F(Input, MenuCommandsAndTheSystemMenuAsContextMenu)
{
    // The first menu of the bar: item 0 is a command, 2 is grayed, and 3 opens a submenu.
    QMenu* file = View().WidgetOf(dlg)->findChild<QMenuBar*>()->actions()[0]->menu();
    file->actions()[0]->trigger();
    file->actions()[2]->trigger(); // grayed: nothing
    file->actions()[3]->menu()->actions()[0]->trigger();
    EXPECT_TRUE(WaitLog(Command(kSubItem, 0)));
    EXPECT_TRUE(dialog->Saw(Command(kMenuItem, 0)));
    EXPECT_FALSE(dialog->Saw(Command(kMenuGray, 0)));

    // A right click on the dialog's background shows the system menu with the program's own item.
    QWidget* client = View().ClientOf(dlg);
    // A point near the client's lower right corner, away from the controls.
    QPoint at(client->width() - 4, client->height() - 4);
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, client->mapToGlobal(at));
    QApplication::sendEvent(client, &right);
    EXPECT_TRUE(dialog->Saw("contextmenu"));
    QMenu* popup = nullptr;
    // The menu is shown asynchronously as a top-level window.
    ASSERT_TRUE(PumpUntil([&] { return (popup = ShownTopLevel<QMenu>()) != nullptr; }));
    QAction* about = nullptr;
    for (QAction* a : popup->actions())
        if (a->text() == QStringLiteral("&About Test..."))
            about = a;
    ASSERT_NE(about, nullptr);
    about->trigger();
    popup->close();
    // The program's own item in the system menu arrives as WM_SYSCOMMAND with its id.
    EXPECT_TRUE(WaitLog("syscommand " + std::to_string(kAboutCommand)));
}

// A menu opened with the mouse and closed by Esc, or by a command, gives the keyboard back to the control that
// had it: the control shows the focus, Tab moves on from it, and Down is the control's, not the menu's.
TEST_F(Input, AMenuClosedByEscOrACommandGivesTheFocusBack)
{
    auto* bar = View().WidgetOf(dlg)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QWidget* frame = View().WidgetOf(dlg);
    frame->windowHandle()->requestActivate();
    // The same checks are run for both ways of closing the menu, with the log cleared each time.
    for (bool command : {false, true}) {
        SCOPED_TRACE(command ? "closed by a command" : "closed by Esc");
        dialog->ClearLog();
        ::SetFocus(Item(kEdit));
        auto* edit = WidgetOf<QLineEdit>(Item(kEdit));
        ASSERT_TRUE(PumpUntil([&] { return edit->hasFocus(); }));

        // The mouse opens the menu from its title in the bar.
        Click(bar, bar->actionGeometry(bar->actions()[0]).center());
        QMenu* popup = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (popup = ShownTopLevel<QMenu>()) != nullptr; }));
        if (command)
            Click(popup, popup->actionGeometry(popup->actions()[0]).center());
        else
            PressKey(popup, Qt::Key_Escape);
        ASSERT_TRUE(PumpUntil([&] { return !popup->isVisible(); }));
        if (command) {
            EXPECT_TRUE(WaitLog(Command(kMenuItem, 0)));
        }
        // A window system gives the activation back to the window when its popup goes; the offscreen one does not.
        frame->windowHandle()->requestActivate();
        // The result is not asserted here; the checks below report what is missing.
        PumpUntil([&] { return edit->hasFocus(); });

        EXPECT_TRUE(edit->hasFocus()) << "the focus is shown on the control that had it";
        EXPECT_EQ(QApplication::focusWidget(), edit);
        EXPECT_EQ(::GetFocus(), Item(kEdit));
        EXPECT_EQ(bar->activeAction(), nullptr) << "no menu title stays highlighted";
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Down must go to the edit and must not open the menu again.
        PressKey(focus, Qt::Key_Down);
        Pump(50);
        EXPECT_EQ(ShownTopLevel<QMenu>(), nullptr) << "Down reopened the menu";
        PressKey(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() != Item(kEdit); })) << "Tab did not move the focus";
        EXPECT_NE(QApplication::focusWidget(), bar);
        // Closes any menu left open, so the next round starts with none.
        if (QMenu* open = ShownTopLevel<QMenu>())
            open->close();
    }
}

TEST_F(Input, CloseBoxResizeAndDroppedFilesReachTheProgram)
{
    QWidget* frame = View().WidgetOf(dlg);
    // The close box becomes SC_CLOSE, and the program answers it with the dialog's Cancel.
    frame->close();
    EXPECT_TRUE(WaitLog("syscommand " + std::to_string(SC_CLOSE)));
    EXPECT_TRUE(WaitLog("cancel")) << "the program decides: the dialog's Cancel";

    ::ShowWindow(dlg, SW_SHOW);
    ::SetWindowLongPtr(dlg, GWL_STYLE, ::GetWindowLongPtr(dlg, GWL_STYLE) | WS_THICKFRAME);
    double scale = View().ScaleOf(dlg);
    QWidget* client = View().ClientOf(dlg);
    // Grows the frame by 40 by 20 layer pixels, scaled to Qt pixels.
    frame->resize(frame->width() + static_cast<int>(std::lround(40 * scale)),
                  frame->height() + static_cast<int>(std::lround(20 * scale)));
    // Waits until the client is wider than 360 layer pixels, that is, until the resize has landed.
    ASSERT_TRUE(PumpUntil([&] { return client->width() > static_cast<int>(std::lround(360 * scale)); }));
    // The layer's client size is Qt's in layer pixels, and WM_SIZE tells it.
    RECT rc{};
    GetClientRect(dlg, &rc);
    // Qt's client size divided by the scale and rounded must equal the layer's client rectangle.
    EXPECT_EQ(rc.right, std::lround(client->width() / scale));
    EXPECT_EQ(rc.bottom, std::lround(client->height() / scale));
    // About 400 layer pixels wide after the growth, within 2 for rounding.
    EXPECT_NEAR(rc.right, 400, 2);
    EXPECT_TRUE(WaitLog("size " + std::to_string(rc.right) + "x" + std::to_string(rc.bottom)));

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.bin")), QUrl::fromLocalFile(QStringLiteral("/tmp/b c.sdx"))});
    QPoint at(4, 4);
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &enter);
    // The drag must be accepted on entering, or the drop would not be delivered.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &drop);
    // The dropped files reach the program as local paths joined by ';', spaces kept.
    EXPECT_TRUE(WaitLog("drop /tmp/a.bin;/tmp/b c.sdx"));
}

// While the layer has the dialog disabled, neither a button click nor the close box may reach the
// program; the dialog is enabled again afterwards.
TEST_F(Input, AWindowThatTheLayerDisabledTakesNoInput)
{
    ::EnableWindow(dlg, FALSE);
    Click(WidgetOf<QPushButton>(Item(kButton)));
    View().WidgetOf(dlg)->close();
    Pump(20);
    EXPECT_FALSE(dialog->Saw(Command(kButton, BN_CLICKED)));
    EXPECT_FALSE(dialog->Saw("syscommand " + std::to_string(SC_CLOSE)));
    ::EnableWindow(dlg, TRUE);
}

} // namespace
} // namespace qtview
