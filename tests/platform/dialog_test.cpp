// Dialogs from templates, the framework's message maps, controls, keys and message boxes, driven by the robot.
#include "afx.h"
#include "platform/testing/robot.h"
#include "support/test_resources.h"
#include "win32/window_internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using platform::robot::Robot;
using namespace testres;

// Each handler appends a line to m_log under m_mu. Handlers run on the robot's user-interface
// thread while the test thread reads the log through Events().
class CTestDlg : public CDialog {
public:
    CTestDlg() : CDialog(kDialog) {}

    CButton m_btnPush;
    CComboBox m_cbList;
    CProgressCtrl m_progress;
    CListBox m_lbLines;
    CString m_strLabel = "Label from data";
    std::mutex m_mu;
    std::vector<std::string> m_log;
    // Counted in OnSize and logged by OnInitDialog. The test expects "init:1", so exactly one size
    // notification arrives before initialisation.
    int m_sizeCount = 0;

    void Log(const std::string& s)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_log.push_back(s);
    }
    // Returns a copy, so callers can inspect the log without holding the lock.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_log;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        // Binds the members to their controls by id. The tests then use m_progress, m_cbList and
        // m_lbLines from worker threads and the user-interface thread.
        DDX_Control(pDX, kButton, m_btnPush);
        DDX_Control(pDX, kCombo, m_cbList);
        DDX_Control(pDX, kProgress, m_progress);
        DDX_Control(pDX, kList, m_lbLines);
        DDX_Text(pDX, kStatic, m_strLabel);
    }
    BOOL OnInitDialog() override
    {
        // The base call comes before the combo is filled, and the tests expect the three items
        // with "one" selected.
        CDialog::OnInitDialog();
        for (const char* s : {"zero", "one", "two"})
            m_cbList.AddString(s);
        m_cbList.SetCurSel(1);
        Log("init:" + std::to_string(m_sizeCount));
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // Returning TRUE consumes F5 before the base chain sees it, so the key has no further
        // effect.
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F5) {
            Log("F5 swallowed");
            return TRUE;
        }
        return CDialog::PreTranslateMessage(pMsg);
    }
    void OnOK() override
    {
        Log("OK");
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        Log("Cancel");
        CDialog::OnCancel();
    }
    void OnPush() { Log("push"); }
    void OnSelChange() { Log("sel:" + std::to_string(m_cbList.GetCurSel())); }
    void OnMenuItem() { Log("menu"); }
    void OnSubItem() { Log("submenu"); }
    void OnSize(UINT nType, int cx, int cy)
    {
        CDialog::OnSize(nType, cx, cy);
        ++m_sizeCount;
        Log("size:" + std::to_string(cx) + "x" + std::to_string(cy));
    }
    // Answers the custom message with wParam + 1. The worker test sends 41 and expects 42.
    LRESULT OnAsk(WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam + 1); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDlg, CDialog)
    ON_BN_CLICKED(kButton, OnPush)
    ON_CBN_SELCHANGE(kCombo, OnSelChange)
    ON_COMMAND(kMenuItem, OnMenuItem)
    ON_COMMAND(kSubItem, OnSubItem)
    ON_WM_SIZE()
    ON_MESSAGE(WM_USER + 50, OnAsk)
END_MESSAGE_MAP()

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RegisterResources(Resources());
        // The robot thread marks itself as the user-interface thread and installs the framework's
        // pre-translate hook before the modal loop starts. It stores the DoModal result and clears
        // the mark once the loop ends.
        robot.Start([this] {
            platform::SetUiThread(GetCurrentThreadId());
            platform::SetPreTranslateHook(AfxPreTranslate);
            dialog = std::make_unique<CTestDlg>();
            int r = static_cast<int>(dialog->DoModal());
            result = r;
            platform::SetUiThread(0);
            return r;
        });
        // Blocks until the dialog window appears by its title, so every test starts with the
        // controls created.
        dlg = robot.WaitWindow("Test Dialog");
        ASSERT_NE(dlg, nullptr);
    }
    void TearDown() override { robot.Shutdown(); }

    Robot robot;
    std::unique_ptr<CTestDlg> dialog;
    // -99 stays until DoModal returns, so a test can tell "not ended" from IDOK or IDCANCEL.
    std::atomic<int> result{-99};
    HWND dlg = nullptr;
};

TEST_F(DialogTest, TemplateBuildsControlsAtTheirPixelRectanglesWithTheirState)
{
    RECT r = robot.Rect(robot.Item(dlg, kButton));
    // 8-point sans serif: x * 6 / 4, y * 13 / 8.
    EXPECT_EQ(r.left, 6);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.right, 81);
    EXPECT_EQ(r.bottom, 29);
    RECT client = robot.ClientRect(dlg);
    EXPECT_EQ(client.right, 360);
    EXPECT_EQ(client.bottom, 178);
    EXPECT_EQ(robot.Text(robot.Item(dlg, kButton)), "Push");
    EXPECT_EQ(robot.Text(robot.Item(dlg, kStatic)), "Label from data") << "DDX_Text shows the member";
    EXPECT_EQ(robot.Items(robot.Item(dlg, kCombo)), (std::vector<std::string>{"zero", "one", "two"}));
    EXPECT_EQ(robot.Selection(robot.Item(dlg, kCombo)), 1);
    EXPECT_NE(robot.StaticIcon(robot.Item(dlg, kIconStatic)), nullptr);
    EXPECT_EQ(robot.Focus(), robot.Item(dlg, kButton)) << "the first tab stop has the focus";
    auto events = dialog->Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "size:360x178") << "the first size notification comes before the controls exist";
    EXPECT_EQ(events[1], "init:1");
}

TEST_F(DialogTest, ClicksSelectionsAndMenuCommandsReachTheMessageMap)
{
    robot.Click(robot.Item(dlg, kButton));
    robot.Select(robot.Item(dlg, kCombo), 2);
    robot.Menu(dlg, kMenuItem);
    robot.Menu(dlg, kMenuGray);
    robot.Menu(dlg, kSubItem);
    // Six events means the two startup entries plus the four from these actions. The grayed item
    // adds none, and e.begin() + 2 skips the startup pair.
    ASSERT_TRUE(robot.WaitUntil([&] { return dialog->Events().size() >= 6; }));
    auto e = dialog->Events();
    EXPECT_EQ(std::vector<std::string>(e.begin() + 2, e.end()),
              (std::vector<std::string>{"push", "sel:2", "menu", "submenu"}))
        << "a grayed item sends nothing";
    EXPECT_EQ(robot.MenuState(dlg, kMenuGray), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(robot.MenuState(dlg, kMenuItem), 0u);
}

TEST_F(DialogTest, WorkerThreadDrivesControlsThroughTheUserInterfaceThread)
{
    // Control calls made from a worker thread must take effect on the user-interface thread. The
    // robot reads the results there after join.
    std::thread worker([&] {
        dialog->m_progress.SetRange(0, 10);
        for (int i = 1; i <= 7; ++i)
            dialog->m_progress.SetPos(i);
        dialog->m_btnPush.EnableWindow(FALSE);
        int lo = -1, hi = -1;
        dialog->m_progress.GetRange(lo, hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 10);
        EXPECT_EQ(dialog->m_cbList.GetCurSel(), 1);
        EXPECT_EQ(::SendMessage(dialog->m_hWnd, WM_USER + 50, 41, 0), 42);
        CMenu* menu = dialog->GetMenu();
        ASSERT_NE(menu, nullptr);
        menu->CheckMenuItem(kMenuItem, MF_CHECKED);
    });
    worker.join();
    HWND progress = robot.Item(dlg, kProgress);
    EXPECT_EQ(robot.Position(progress), 7);
    EXPECT_EQ(robot.Range(progress), std::make_pair(0, 10));
    EXPECT_FALSE(robot.Enabled(robot.Item(dlg, kButton)));
    EXPECT_EQ(robot.MenuState(dlg, kMenuItem), static_cast<UINT>(MF_CHECKED));
}

TEST_F(DialogTest, KeysPassThePreTranslateChainThenTheDialogKeys)
{
    HWND combo = robot.Item(dlg, kCombo);
    // F5 is swallowed by PreTranslateMessage, so only the Tab moves focus. It passes over the
    // static and the progress bar to the list.
    robot.Key(combo, VK_F5);
    robot.Key(combo, VK_TAB);
    HWND afterTab = robot.Focus();
    EXPECT_NE(afterTab, combo);
    EXPECT_EQ(afterTab, robot.Item(dlg, kList)) << "the static and progress bar take no focus";
    // The arrow key reaches the combo and moves the selection from 1 to 2, logged as "sel:2".
    // Return then ends the dialog with IDOK, logging "OK" last.
    robot.Key(combo, VK_DOWN);
    EXPECT_EQ(robot.Selection(combo), 2) << "arrows reach the combo box";
    robot.Key(combo, VK_RETURN);
    ASSERT_TRUE(robot.WaitExit());
    EXPECT_EQ(result.load(), IDOK);
    auto e = dialog->Events();
    EXPECT_NE(std::find(e.begin(), e.end(), "F5 swallowed"), e.end());
    EXPECT_NE(std::find(e.begin(), e.end(), "sel:2"), e.end());
    EXPECT_EQ(e.back(), "OK");
}

TEST_F(DialogTest, EscapeAndTheCloseBoxCancel)
{
    // Escape from the edit ends the modal loop with IDCANCEL, and the dialog's window is
    // destroyed.
    robot.Key(robot.Item(dlg, kEdit), VK_ESCAPE);
    ASSERT_TRUE(robot.WaitExit());
    EXPECT_EQ(result.load(), IDCANCEL);
    EXPECT_FALSE(robot.Exists(dlg)) << "a modal dialog's window goes when it ends";
}

TEST_F(DialogTest, CloseBoxEndsWithCancel)
{
    robot.Close(dlg);
    ASSERT_TRUE(robot.WaitExit());
    EXPECT_EQ(result.load(), IDCANCEL);
}

TEST_F(DialogTest, EnterOnAPushButtonPressesIt)
{
    // Return on a focused push button clicks it instead of ending the dialog. Its "push" is the
    // third event after the two startup entries.
    robot.Key(robot.Item(dlg, kButton), VK_RETURN);
    ASSERT_TRUE(robot.WaitUntil([&] { return dialog->Events().size() >= 3; }));
    EXPECT_EQ(dialog->Events()[2], "push");
    EXPECT_TRUE(robot.Running());
}

TEST_F(DialogTest, WorkerMessageBoxIsModalOnTheUserInterfaceThreadAndReturnsTheAnswer)
{
    std::atomic<int> answer{0};
    // The worker blocks inside MessageBox until the robot answers, so answer stays 0 while the
    // dialog keeps handling clicks.
    std::thread worker([&] { answer = ::MessageBox(dlg, "Line one\nline two", "Caption", MB_OKCANCEL | MB_ICONERROR); });
    auto box = robot.WaitMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->caption, "Caption");
    EXPECT_EQ(box->text, "Line one\nline two");
    EXPECT_EQ(box->type, static_cast<UINT>(MB_OKCANCEL | MB_ICONERROR));
    // The user-interface thread serves the dialog while the box is open.
    robot.Click(robot.Item(dlg, kButton));
    EXPECT_TRUE(robot.WaitUntil([&] {
        auto e = dialog->Events();
        return std::find(e.begin(), e.end(), "push") != e.end();
    }));
    EXPECT_EQ(answer.load(), 0);
    robot.AnswerMessageBox(IDCANCEL);
    worker.join();
    EXPECT_EQ(answer.load(), IDCANCEL);
}

TEST_F(DialogTest, ListBoxExtendedSelectionKeepsAnchorAndCaret)
{
    std::thread worker([&] {
        for (int i = 0; i < 12; ++i)
            dialog->m_lbLines.AddString(("line " + std::to_string(i)).c_str());
    });
    worker.join();
    HWND list = robot.Item(dlg, kList);
    // No anchor exists before any click.
    EXPECT_EQ(robot.Anchor(list), -1);
    robot.ClickItem(list, 10);
    // The third argument extends the selection from the anchor set at 10 to the clicked 5. Items 5
    // through 10 are selected, and the caret sits on 5.
    robot.ClickItem(list, 5, true);
    EXPECT_EQ(robot.Anchor(list), 10);
    EXPECT_EQ(robot.Caret(list), 5);
    EXPECT_EQ(robot.Selected(list), (std::vector<int>{5, 6, 7, 8, 9, 10}));
    robot.OnUi([&] {
        EXPECT_EQ(dialog->m_lbLines.GetAnchorIndex(), 10);
        EXPECT_EQ(dialog->m_lbLines.GetCurSel(), 5);
        // Deleting item 0 shifts the anchor from 10 to 9.
        dialog->m_lbLines.DeleteString(0);
        EXPECT_EQ(dialog->m_lbLines.GetAnchorIndex(), 9) << "indices follow a deletion in front";
    });
}

TEST_F(DialogTest, EditsUpDownBuddyAndAddressField)
{
    HWND edit = robot.Item(dlg, kEdit);
    robot.Type(edit, "typed");
    EXPECT_EQ(robot.Text(edit), "typed");
    HWND spin = robot.Item(dlg, kSpin);
    // The range is set on the user-interface thread through OnUi.
    robot.OnUi([&] { ::SendMessage(spin, UDM_SETRANGE32, 2000, 4500); });
    robot.Type(robot.Item(dlg, kSpinEdit), "2000");
    // One step from 2000 gives 2001. At the upper bound of 4500 a step leaves the text unchanged.
    robot.StepUpDown(spin, 1);
    EXPECT_EQ(robot.Text(robot.Item(dlg, kSpinEdit)), "2001");
    robot.Type(robot.Item(dlg, kSpinEdit), "4500");
    robot.StepUpDown(spin, 1);
    EXPECT_EQ(robot.Text(robot.Item(dlg, kSpinEdit)), "4500") << "the range holds";
    HWND ip = robot.Item(dlg, kIp);
    robot.SetIpAddress(ip, MAKEIPADDRESS(127, 0, 0, 1));
    EXPECT_EQ(robot.Text(ip), "127.0.0.1");
    HWND rich = robot.Item(dlg, kRich);
    robot.OnUi([&] {
        for (const char* s : {"abc\r\n", "def"}) {
            // Each piece is appended by collapsing the selection at the current text length and
            // replacing that empty selection.
            LONG n = static_cast<LONG>(::SendMessage(rich, WM_GETTEXTLENGTH, 0, 0));
            CHARRANGE cr{n, n};
            ::SendMessage(rich, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr));
            ::SendMessage(rich, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(s));
        }
    });
    EXPECT_EQ(robot.Text(rich), "abc\r\ndef");
}

TEST(HeadlessView, WithoutRobotAMessageBoxIsOneLineOnStandardErrorAnsweredWithItsDefault)
{
    // With a headless view and no robot, each box prints one line on standard error, with newlines
    // written as backslash-n, and returns its default button. That is IDOK for a plain error box
    // and IDYES for MB_YESNO.
    platform::view::HeadlessView view;
    platform::view::SetView(&view);
    testing::internal::CaptureStderr();
    int r1 = ::MessageBox(nullptr, "Version mismatch \nDifferent Chip Version\n", "varnel", MB_ICONERROR);
    int r2 = ::MessageBox(nullptr, "Sure?", "Ask", MB_YESNO);
    std::string err = testing::internal::GetCapturedStderr();
    platform::view::SetView(nullptr);
    EXPECT_EQ(r1, IDOK);
    EXPECT_EQ(r2, IDYES);
    EXPECT_EQ(err, "MessageBox: varnel: Version mismatch \\nDifferent Chip Version\\n\nMessageBox: Ask: Sure?\n");
}

TEST(HeadlessView, ClipboardHoldsOemText)
{
    platform::view::HeadlessView view;
    platform::view::SetView(&view);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // A second open fails while the clipboard is held.
    EXPECT_FALSE(OpenClipboard(nullptr)) << "one owner at a time";
    EmptyClipboard();
    // The 6 bytes include the terminating zero.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 6);
    std::memcpy(GlobalLock(h), "abc\r\n", 6);
    GlobalUnlock(h);
    EXPECT_EQ(SetClipboardData(CF_OEMTEXT, h), h);
    CloseClipboard();
    EXPECT_EQ(view.GetClipboardText(), "abc\r\n");
    platform::view::SetView(nullptr);
}

} // namespace

namespace {

TEST(MessageBoxOwner, BoxOfAWindowThatIsGoneAnswersAtOnceWithItsDefault)
{
    platform::robot::Robot robot;
    platform::RegisterResources(testres::Resources());
    HWND gone = nullptr;
    // The dialog is created modeless and destroyed on the robot thread, so its handle is stale
    // once that thread exits. A box owned by that handle must return IDOK at once instead of
    // waiting for an answer.
    robot.Start([&] {
        platform::SetUiThread(GetCurrentThreadId());
        CTestDlg dlg;
        dlg.Create(testres::kDialog);
        gone = dlg.m_hWnd;
        dlg.DestroyWindow();
        platform::SetUiThread(0);
        return 0;
    });
    ASSERT_TRUE(robot.WaitExit());
    EXPECT_EQ(::MessageBox(gone, "late", "varnel", MB_ICONERROR), IDOK);
}

} // namespace

namespace {

TEST_F(DialogTest, FrameworkObjectsForControlsWithoutOneAreMadeOnDemand)
{
    robot.OnUi([&] {
        // The edit has no member object, so GetDlgItem makes a framework object for it and returns
        // the same pointer on later calls.
        CWnd* edit = dialog->GetDlgItem(kEdit);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->m_hWnd, GetDlgItem(dlg, kEdit));
        EXPECT_EQ(dialog->GetDlgItem(kEdit), edit) << "the same object while the window lives";
        CEdit attached;
        // After subclassing, FromHandle returns the attached object. It is unsubclassed before it
        // goes out of scope at the end of the lambda.
        EXPECT_TRUE(attached.SubclassWindow(GetDlgItem(dlg, kEdit)));
        EXPECT_EQ(CWnd::FromHandle(GetDlgItem(dlg, kEdit)), &attached);
        attached.UnsubclassWindow();
    });
}

} // namespace
