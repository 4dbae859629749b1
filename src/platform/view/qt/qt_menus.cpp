#include "platform/view/qt/qt_menus.h"

#include "platform/view/qt/qt_text.h"
#include "win32/window_internal.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QVariant>

namespace platform::view::qt {
namespace {

const char* const kShapeProperty = "varnelMenuShape";

bool Grayed(const MenuItemInfo& item) { return (item.flags & (MF_GRAYED | MF_DISABLED)) != 0; }

void ShowState(QAction* action, const MenuItemInfo& item)
{
    action->setEnabled(!Grayed(item));
    if (item.popup)
        return;
    bool checked = (item.flags & MF_CHECKED) != 0;
    action->setCheckable(checked);
    action->setChecked(checked);
}

// The items' texts, ids and nesting: a menu whose shape is unchanged keeps its Qt actions.
QString Shape(HMENU source)
{
    QString shape;
    for (const auto& item : MenuItems(source)) {
        if (item.flags & MF_SEPARATOR) {
            shape += QStringLiteral("-;");
            continue;
        }
        shape += FromLayerText(item.text) + QChar(0x1f) + QString::number(item.id);
        if (item.popup)
            shape += QStringLiteral("{") + Shape(item.popup) + QStringLiteral("}");
        shape += QChar(';');
    }
    return shape;
}

void UpdateStates(const QList<QAction*>& actions, HMENU source);

// Esc in a menu of the bar closes it and gives the keyboard back to the control that had it, with its focus
// shown. Qt would leave the bar holding the keyboard with no title highlighted: Tab did nothing, Down
// reopened the menu and only a second Esc gave the keyboard back.
class EscapeToControl : public QObject {
public:
    // Watches `menu`, a menu of `bar`, and goes with it.
    EscapeToControl(QMenu* menu, QMenuBar* bar) : QObject(menu), m_bar(bar) { menu->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
            return false;
        // Closed as a click beside it closes it; a bar that had the keyboard (the menu was opened from the
        // keyboard) gives it back as on a second Esc.
        menu->hide();
        if (m_bar && m_bar->hasFocus()) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(m_bar, &escape);
        }
        return true;
    }

private:
    QPointer<QMenuBar> m_bar;
};

void AddItems(QWidget* menuOrBar, HMENU source, const MenuChoice& choose)
{
    auto* menu = qobject_cast<QMenu*>(menuOrBar);
    auto* bar = qobject_cast<QMenuBar*>(menuOrBar);
    for (const auto& item : MenuItems(source)) {
        if (item.flags & MF_SEPARATOR) {
            menu ? menu->addSeparator() : bar->addSeparator();
            continue;
        }
        QString text = FromLayerText(item.text);
        if (item.popup) {
            QMenu* sub = menu ? menu->addMenu(text) : bar->addMenu(text);
            if (bar)
                new EscapeToControl(sub, bar);
            ShowState(sub->menuAction(), item);
            AddItems(sub, item.popup, choose);
            // The program may change states while the menu is closed: show them as they are when it opens.
            HMENU popup = item.popup;
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, popup] { UpdateStates(sub->actions(), popup); });
            continue;
        }
        QAction* action = menu ? menu->addAction(text) : bar->addAction(text);
        ShowState(action, item);
        UINT id = item.id;
        QObject::connect(action, &QAction::triggered, action, [choose, id] { choose(id); });
    }
}

void UpdateStates(const QList<QAction*>& actions, HMENU source)
{
    auto items = MenuItems(source);
    if (items.size() != static_cast<std::size_t>(actions.size()))
        return;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (item.flags & MF_SEPARATOR)
            continue;
        QAction* action = actions[static_cast<qsizetype>(i)];
        ShowState(action, item);
        if (item.popup && action->menu())
            UpdateStates(action->menu()->actions(), item.popup);
    }
}

// Removes the items, and the submenus made for them.
void Clear(QWidget* menuOrBar)
{
    for (QAction* action : menuOrBar->actions()) {
        if (action->menu() && action->menu()->parent() == menuOrBar)
            action->menu()->deleteLater();
    }
    if (auto* menu = qobject_cast<QMenu*>(menuOrBar))
        menu->clear();
    else if (auto* bar = qobject_cast<QMenuBar*>(menuOrBar))
        bar->clear();
}

} // namespace

void FillMenu(QMenu* menu, HMENU source, const MenuChoice& choose)
{
    Clear(menu);
    AddItems(menu, source, choose);
}

void ShowMenuBar(QMenuBar* bar, HMENU source, const MenuChoice& choose)
{
    QString shape = Shape(source);
    if (bar->property(kShapeProperty).toString() == shape && !bar->actions().isEmpty()) {
        UpdateStates(bar->actions(), source);
        return;
    }
    Clear(bar);
    AddItems(bar, source, choose);
    bar->setProperty(kShapeProperty, shape);
}

} // namespace platform::view::qt
