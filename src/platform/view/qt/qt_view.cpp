#include "platform/view/qt/qt_view.h"

#include "platform/view/qt/qt_input.h"
#include "platform/view/qt/qt_menus.h"
#include "platform/view/qt/qt_modal.h"
#include "platform/view/qt/qt_presenter.h"
#include "platform/view/qt/qt_style.h"
#include "platform/view/qt/qt_text.h"
#include "platform/view/qt/qt_view_factory.h"
#include "win32/controls.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

namespace platform::view {
namespace qt {

QtView::QtView(const std::string& programName)
    : m_name(programName), m_argv{m_name.data(), nullptr}, m_app(std::make_unique<QApplication>(m_argc, m_argv)), m_presenter(std::make_unique<Presenter>()),
      m_input(std::make_unique<InputFilter>(*m_presenter)), m_deadline(std::make_unique<QTimer>())
{
    // The program decides when it ends, not the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new ViewStyle);
    m_dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    m_app->installEventFilter(m_input.get());
    m_deadline->setSingleShot(true);
    // Qt's own controls take the keys that the layer leaves to them.
    SetViewEditsNatively(true);
}

QtView::~QtView()
{
    SetViewEditsNatively(false);
    m_app->removeEventFilter(m_input.get());
    m_presenter.reset();
    for (auto& [id, box] : m_boxes)
        delete box.data();
    for (auto& [id, dialog] : m_fileDialogs)
        delete dialog.data();
    m_deadline.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The top-level widgets left. Deleting a window also deletes the windows it owns, so each is held by a
    // QPointer, which turns null once its widget is gone: no widget is deleted twice.
    QList<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets())
        left.append(w);
    for (auto& w : left)
        delete w.data();
    m_app.reset();
}

void QtView::OnWindowChanged(HWND hwnd, Change what)
{
    if (QThread::currentThread() != m_app->thread()) {
        QMetaObject::invokeMethod(m_app.get(), [this, hwnd, what] { m_presenter->Apply(hwnd, what); }, Qt::QueuedConnection);
        Wake();
        return;
    }
    m_presenter->Apply(hwnd, what);
}

QWidget* QtView::FrameOf(HWND owner) const
{
    TopLevel* t = m_presenter->FindTopLevel(owner ? TopLevelOf(owner) : nullptr);
    return t ? t->Frame() : nullptr;
}

namespace {

// Takes down an open box or dialog that the layer ended: it leaves the open ones first, so that its answer
// goes nowhere. A close could be refused (a box without an escape button); a rejection cannot.
template <typename Dialog>
void TakeDown(std::map<int, QPointer<Dialog>>& open, int id)
{
    auto it = open.find(id);
    if (it == open.end())
        return;
    QPointer<Dialog> dialog = it->second;
    open.erase(it);
    if (dialog)
        dialog->reject();
}

} // namespace

void QtView::BeginMessageBox(const MessageBoxRequest& request, std::function<void(int)> done)
{
    int id = request.id;
    auto* box = OpenMessageBox(FrameOf(request.owner), request, [this, id, done = std::move(done)](int result) {
        if (m_boxes.erase(id) != 0)
            done(result);
    });
    m_boxes[id] = box;
}

void QtView::EndMessageBox(int id) { TakeDown(m_boxes, id); }

void QtView::BeginOpenFileDialog(const FileDialogRequest& request,
                                 std::function<void(bool chosen, const std::string& path)> done)
{
    int id = request.id;
    auto* dialog = OpenFileDialog(FrameOf(request.owner), request,
                                  [this, id, done = std::move(done)](bool chosen, const std::string& path) {
                                      if (m_fileDialogs.erase(id) != 0)
                                          done(chosen, path);
                                  });
    m_fileDialogs[id] = dialog;
}

void QtView::EndFileDialog(int id) { TakeDown(m_fileDialogs, id); }

void QtView::ShowContextMenu(HWND hwnd, int x, int y)
{
    auto w = FindWindowObject(hwnd);
    QWidget* frame = WidgetOf(hwnd);
    if (!w || !w->topLevel.sysMenu || !frame)
        return;
    auto* menu = new QMenu(frame);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FillMenu(menu, w->topLevel.sysMenu, [hwnd](UINT id) { SystemCommandByUser(hwnd, id); });
    menu->popup(QPoint(x, y));
}

void QtView::SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(FromCp437(text)); }

std::string QtView::GetClipboardText() { return ToCp437(QGuiApplication::clipboard()->text()); }

bool QtView::WaitForEvents(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    if (deadline != steady_clock::time_point::max()) {
        auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count() + 1;
        if (left <= 0) {
            QCoreApplication::processEvents();
            return true;
        }
        m_deadline->start(static_cast<int>(std::min<long long>(left, 24L * 3600 * 1000)));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    m_deadline->stop();
    // Widgets whose windows went, and closed boxes and menus, go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

void QtView::Wake() { m_dispatcher->wakeUp(); }

bool QtView::HasDeferred() const { return m_presenter->HasDeferred(); }

QWidget* QtView::WidgetOf(HWND hwnd) const { return m_presenter->WidgetOf(hwnd); }

QWidget* QtView::ClientOf(HWND topLevel) const
{
    TopLevel* t = m_presenter->FindTopLevel(topLevel);
    return t ? t->Client() : nullptr;
}

double QtView::ScaleOf(HWND topLevel) const
{
    TopLevel* t = m_presenter->FindTopLevel(topLevel);
    return t ? t->Scale() : 1.0;
}

} // namespace qt

std::unique_ptr<IView> CreateQtView(const std::string& programName)
{
    // Without a display Qt would abort: the caller says so and ends instead.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    return std::make_unique<qt::QtView>(programName);
}

} // namespace platform::view
