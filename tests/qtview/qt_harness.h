// The Qt view on Qt's offscreen platform, a modeless test dialog that logs what reaches it, and a person's
// input sent to the widgets.
#pragma once

#include "afx.h"
#include "platform/view/qt/qt_view.h"
#include "support/test_resources.h"
#include "win32/window_internal.h"

#include <QApplication>
#include <QFileDialog>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qtview {

platform::view::qt::QtView& View();

// How long a test waits for what the view does at once: far more than it needs, so that a loaded machine or
// a sanitizer's slowness fails nothing; a view that does it never makes the test wait that long.
constexpr int kPatienceMs = 30000;

// Runs the layer's messages and Qt's events until `done` holds; false at the time-out.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = kPatienceMs);
void Pump(int ms);
// Runs the loops until the widgets show every change that the layer made (content shows within a frame).
bool CaughtUp();

template <typename T>
T* WidgetOf(HWND h)
{
    return qobject_cast<T*>(View().WidgetOf(h));
}

// The visible top-level widget of a type (a message box, a file dialog, a popup menu).
template <typename T>
T* ShownTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// One of the program's dialogs on a plain dialog procedure, shown; `before` runs between its creation and its
// first show. The caller registers the program's resources and destroys it.
HWND ShowProgramDialog(UINT id, HWND owner, const std::function<void(HWND)>& before = nullptr);

// A name typed into a file dialog's file name field (selectFile leaves a focused field alone).
void TypeFileName(QFileDialog* d, const std::string& path);

// A person's mouse click (at the centre by default) and key press with release.
void Click(QWidget* w, QPoint at = QPoint(-1, -1), Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           Qt::MouseButton button = Qt::LeftButton);
void PressKey(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString());
// A click at the centre that comes through the window system, as the desktop's does: a window that Qt holds
// under a modal one never gets it.
void ClickFromDesktop(QWidget* w);

// The texts of buttons, check boxes, labels and combo box items under `area` that do not fully show.
std::vector<std::string> ClippedTexts(QWidget* area);

// The test template's dialog, modeless: it logs commands, sizes, system commands, drops and the keys that
// its pre-translation sees, and swallows F5 and every key with Ctrl held.
class LogDialog : public CDialog {
public:
    LogDialog() : CDialog(testres::kDialog) {}
    std::vector<std::string> Log() const;
    bool Saw(const std::string& entry) const;
    void ClearLog();

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnCancel() override;

private:
    void Add(const std::string& entry);
    mutable std::mutex m_mu;
    std::vector<std::string> m_log;
};

constexpr UINT kAboutCommand = 0x0010;

class QtDialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    HWND Item(int id) const { return GetDlgItem(dlg, id); }
    // Waits until the log holds `entry`.
    bool WaitLog(const std::string& entry, int timeoutMs = kPatienceMs);

    std::unique_ptr<LogDialog> dialog;
    HWND dlg = nullptr;
};

// The program's dialogs, their resources registered: every dialog that a test shows and leaves open goes at
// its end, once, whether the test passed or stopped at a failed assertion.
class ProgramDialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A program dialog, shown; `before` runs between its creation and its first show.
    HWND Show(UINT id, HWND owner = nullptr, const std::function<void(HWND)>& before = nullptr);
    // Destroys a dialog that Show made, before the test ends.
    void Destroy(HWND h);

private:
    std::vector<HWND> m_made;
};

} // namespace qtview
