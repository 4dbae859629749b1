// The real window: the layer's windows as Qt 6 Widgets on the desktop.
#pragma once

#include "platform/view/view.h"

#include <QPointer>

#include <map>
#include <memory>
#include <string>

class QAbstractEventDispatcher;
class QApplication;
class QFileDialog;
class QMessageBox;
class QTimer;
class QWidget;

namespace platform::view::qt {

class InputFilter;
class Presenter;

class QtView : public IView {
public:
    // Makes the QApplication, with no argument but the program's name; construct on the thread that will
    // run the application.
    explicit QtView(const std::string& programName);
    ~QtView() override;

    void OnWindowChanged(HWND hwnd, Change what) override;
    void BeginMessageBox(const MessageBoxRequest& request, std::function<void(int)> done) override;
    void BeginOpenFileDialog(const FileDialogRequest& request,
                             std::function<void(bool chosen, const std::string& path)> done) override;
    void EndMessageBox(int id) override;
    void EndFileDialog(int id) override;
    void ShowContextMenu(HWND hwnd, int x, int y) override;
    void SetClipboardText(const std::string& text) override;
    std::string GetClipboardText() override;
    bool WaitForEvents(std::chrono::steady_clock::time_point deadline) override;
    void Wake() override;

    // What shows a window: the frame of a top-level window, or the widget of a control.
    QWidget* WidgetOf(HWND hwnd) const;
    // A top-level window's client area, and its layer-to-Qt pixel scale.
    QWidget* ClientOf(HWND topLevel) const;
    double ScaleOf(HWND topLevel) const;
    // Whether content changes wait to be shown (they show within about a frame).
    bool HasDeferred() const;

private:
    QWidget* FrameOf(HWND owner) const;

    // QApplication keeps its arguments for its whole life.
    std::string m_name;
    int m_argc = 1;
    char* m_argv[2];
    std::unique_ptr<QApplication> m_app;
    QAbstractEventDispatcher* m_dispatcher = nullptr;
    std::unique_ptr<Presenter> m_presenter;
    std::unique_ptr<InputFilter> m_input;
    std::unique_ptr<QTimer> m_deadline;
    // The open boxes and file dialogs by their ids.
    std::map<int, QPointer<QMessageBox>> m_boxes;
    std::map<int, QPointer<QFileDialog>> m_fileDialogs;
};

} // namespace platform::view::qt
