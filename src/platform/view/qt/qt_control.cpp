/*
 * Links Qt widgets to layer window handles through a dynamic property, counts nested scopes in
 * which the view writes layer state, forwards filtered events to callbacks, and picks the control
 * class for each window kind. A Control tags its widget when it is built. When destroyed, it hides
 * the widget, clears the tag and schedules deletion.
 */
#include "platform/view/qt/qt_control.h"

#include <QVariant>

namespace platform::view::qt {
namespace {

const char* const kHandleProperty = "varnelWindow";
int g_applyDepth = 0;

} // namespace

void TagWidget(QWidget* widget, HWND h)
{
    widget->setProperty(kHandleProperty, QVariant::fromValue(reinterpret_cast<quintptr>(h)));
}

HWND TaggedHandle(const QWidget* widget)
{
    // Walks up from the widget itself and stops at its window, so untagged children take the
    // handle of their nearest tagged ancestor within the same window only.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant v = w->property(kHandleProperty);
        if (v.isValid())
            return reinterpret_cast<HWND>(v.value<quintptr>());
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool ApplyingLayerState() { return g_applyDepth > 0; }
// A counter, not a flag: nested scopes keep the state set until the outermost one ends.
ApplyScope::ApplyScope() { ++g_applyDepth; }
ApplyScope::~ApplyScope() { --g_applyDepth; }

EventHook::EventHook(QObject* watched, QObject* owner, Handler handler) : QObject(owner), m_handler(std::move(handler))
{
    watched->installEventFilter(this);
}

bool EventHook::eventFilter(QObject* watched, QEvent* event) { return m_handler(watched, event); }

Control::Control(HWND handle, QWidget* widget) : m_handle(handle), m_widget(widget) { TagWidget(widget, handle); }

Control::~Control()
{
    if (m_widget) {
        m_widget->hide();
        m_widget->setProperty(kHandleProperty, QVariant());
        m_widget->deleteLater();
    }
}

std::unique_ptr<Control> MakeControl(const Window& w, QWidget* parent)
{
    switch (w.kind) {
    case WindowKind::Button: return MakePushButton(w, parent);
    case WindowKind::CheckBox: return MakeCheckBox(w, parent);
    case WindowKind::ComboBox: return MakeComboBox(w, parent);
    case WindowKind::Static: return MakeLabel(w, parent);
    case WindowKind::StaticIcon: return MakeIconLabel(w, parent);
    case WindowKind::ListBox: return MakeListBox(w, parent);
    case WindowKind::Edit: return (w.style & ES_MULTILINE) ? MakeTextBox(w, parent) : MakeLineEdit(w, parent);
    case WindowKind::RichEdit: return MakeTextBox(w, parent);
    case WindowKind::Progress: return MakeProgressBar(w, parent);
    case WindowKind::UpDown: return MakeUpDown(w, parent);
    case WindowKind::IpAddress: return MakeIpField(w, parent);
    case WindowKind::Dialog:
    case WindowKind::Generic: return MakeContainer(w, parent);
    }
    // Any kind not listed above gets a plain container.
    return MakeContainer(w, parent);
}

} // namespace platform::view::qt
