// Drop-down list combo boxes and list boxes (extended selection is the layer's: clicks go to it).
#include "platform/view/qt/qt_control.h"
#include "platform/view/qt/qt_items.h"
#include "platform/view/qt/qt_text.h"
#include "win32/controls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace platform::view::qt {
namespace {

// Converts each layer string with FromLayerText, in order, after reserving room for all of them.
QStringList Texts(const Items& items)
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& s : items)
        out << FromLayerText(s);
    return out;
}

// A drop-down list whose list opens below the field (above it where the screen ends), as tall as the
// template gives it, with a scroll bar for the rest.
class DropDownList : public QComboBox {
public:
    explicit DropDownList(QWidget* parent) : QComboBox(parent)
    {
        // The window system sizes the dropped list after it opens: once it has, scroll the current entry
        // into view.
        new EventHook(view()->viewport(), this, [this](QObject*, QEvent* e) {
            if (e->type() == QEvent::Resize)
                view()->scrollTo(view()->currentIndex(), QAbstractItemView::EnsureVisible);
            // Returning false lets the resize reach the viewport as usual.
            return false;
        });
    }

    // The dropped list's height: the template's height less the field's.
    void SetListHeight(int height) { m_listHeight = height; }

    void showPopup() override
    {
        // All rows fit unless the template's height ends the list first.
        setMaxVisibleItems(std::max(1, count()));
        QComboBox::showPopup();
        QWidget* popup = view()->window();
        // The resizing is skipped when the view has no window of its own or the popup did not
        // show.
        if (popup == window() || !popup->isVisible())
            return;
        // The frame is the popup's height less the viewport's. The list is at least one row plus
        // that frame, so frame 4 and row 16 give 20.
        int frame = popup->height() - view()->viewport()->height();
        int least = frame + std::max(1, view()->sizeHintForRow(0));
        // Uses the template's list height, raised to at least one row and capped at Qt's height:
        // popup 300, m_listHeight 120 and least 20 give 120.
        int height = std::min(popup->height(), std::max(m_listHeight, least));
        QRect field(mapToGlobal(QPoint(0, 0)), size());
        QRect list(field.left(), field.bottom() + 1, popup->width(), height);
        QRect area = screen()->availableGeometry();
        // Flips above the field only when the list would pass the screen's bottom and fits above;
        // otherwise it stays below.
        if (list.bottom() > area.bottom() && field.top() - height >= area.top())
            list.moveBottom(field.top() - 1);
        // Clears any minimum height on the popup so setGeometry can make it shorter.
        popup->setMinimumHeight(0);
        popup->setGeometry(list);
        // Scrolls again, because the new height can hide the current entry.
        view()->scrollTo(view()->currentIndex(), QAbstractItemView::EnsureVisible);
    }

private:
    int m_listHeight = 0;
};

class ComboBox : public Control {
public:
    ComboBox(const Window& w, DropDownList* combo) : Control(w.handle, combo), m_combo(combo)
    {
        combo->setFocusPolicy(Qt::StrongFocus);
        HWND h = w.handle;
        QPointer<QComboBox> guard(combo);
        // A choice by the person goes to the layer, which settles the selection. The box then
        // shows the layer's curSel with its signals blocked. The handle lookup and `guard` cover
        // the window or the box going away during ComboSelectByUser.
        QObject::connect(combo, &QComboBox::activated, Context(), [h, guard](int index) {
            ComboSelectByUser(h, index);
            auto now = FindWindowObject(h);
            if (now && guard) {
                QSignalBlocker block(guard);
                guard->setCurrentIndex(now->list.curSel);
            }
        });
    }

    void Show(const Window& w, Change what) override
    {
        // Blocks the box's signals for the whole update, so the item and index changes made here
        // raise none of the box's signals.
        QSignalBlocker block(m_combo);
        if (what == Change::Created || what == Change::Items) {
            FollowItems(m_shown, w.list.items,
                        {[this](int i, const Items& texts) { m_combo->insertItems(i, Texts(texts)); },
                         [this](int i, int count) {
                             // Removes at the same index `count` times, because each removal moves
                             // the next item up.
                             while (count-- > 0)
                                 m_combo->removeItem(i);
                         },
                         [this](const Items& all) {
                             m_combo->clear();
                             m_combo->addItems(Texts(all));
                         }});
        }
        // Qt selects the first item that comes into an empty box; the layer's selection holds.
        if (what == Change::Created || what == Change::Items || what == Change::Selection)
            m_combo->setCurrentIndex(w.list.curSel);
    }

    // The template's height includes the dropped list; the closed box takes its natural height.
    QRect Placement(const QRect& scaled) const override
    {
        // The rest of the template's height becomes the list height: a template of 200 and a
        // natural height of 24 give a 176 list.
        int height = m_combo->sizeHint().height();
        m_combo->SetListHeight(scaled.height() - height);
        return QRect(scaled.x(), scaled.y(), scaled.width(), height);
    }

    bool TextFits(const QSize& size) const override
    {
        // Takes the widest item text, then asks the style how wide a combo box must be to show it
        // with its frame and arrow.
        int widest = 0;
        for (int i = 0; i < m_combo->count(); ++i)
            widest = std::max(widest, m_combo->fontMetrics().horizontalAdvance(m_combo->itemText(i)));
        QStyleOptionComboBox option;
        option.initFrom(m_combo);
        QSize need = m_combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                        QSize(widest, m_combo->fontMetrics().height()), m_combo);
        return need.width() <= size.width();
    }

private:
    DropDownList* m_combo;
    Items m_shown;
};

class ListBox : public Control {
public:
    ListBox(const Window& w, QListWidget* list) : Control(w.handle, list), m_list(list)
    {
        list->setFocusPolicy(Qt::StrongFocus);
        // Per-item scrolling makes the scroll bar's value an item index, the same unit as the
        // layer's top index exchanged below.
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        // Uniform sizes make row 0's height stand for every row when NativeKey counts a page.
        list->setUniformItemSizes(true);
        list->setSelectionMode((w.style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                            : QAbstractItemView::SingleSelection);
        HWND h = w.handle;
        QPointer<QListWidget> guard(list);
        // Mouse input on the viewport goes to Mouse first. `guard` covers the list being destroyed
        // while the hook lives.
        new EventHook(list->viewport(), Context(), [h, guard](QObject*, QEvent* e) { return Mouse(h, guard, e); });
        // The person's scrolling moves the layer's top index; the list shows it already.
        QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, Context(), [this, h](int value) {
            // Scroll-bar moves made while layer state is applied are not the person's, so they are
            // not sent back.
            if (ApplyingLayerState())
                return;
            // Recorded so ShowSelection won't set the same top again.
            m_shownTop = value;
            ListBoxScrollByUser(h, value);
        });
    }

    void Show(const Window& w, Change what) override
    {
        // After creation, items and selection arrive through CatchUp, because Defer holds those
        // changes.
        if (what == Change::Created)
            CatchUp(w);
    }

    // A console adds and drops lines far faster than a person reads them: they show once per paint.
    bool Defer(const Window& w, Change what) override { return what == Change::Items || what == Change::Selection; }

    // The items come first, then the selection, because ShowSelection reads the rows and their
    // count. Both happen with the list's signals blocked and inside an ApplyScope.
    void CatchUp(const Window& w) override
    {
        QSignalBlocker block(m_list);
        ApplyScope applying;
        FollowItems(m_shown, w.list.items,
                    {[this](int i, const Items& texts) { m_list->insertItems(i, Texts(texts)); },
                     [this](int i, int count) { m_list->model()->removeRows(i, count); },
                     [this](const Items& all) {
                         m_list->clear();
                         m_list->addItems(Texts(all));
                     }});
        ShowSelection(w);
    }

    bool NativeKey(const QKeyEvent& e) override
    {
        // Every key stays away from Qt's own selection; the movement keys click through the layer.
        if (e.type() != QEvent::KeyPress)
            return true;
        auto w = FindWindowObject(Handle());
        if (!w || w->list.items.empty())
            return true;
        int count = static_cast<int>(w->list.items.size());
        bool extended = (w->style & LBS_EXTENDEDSEL) != 0;
        // Extended lists move from the caret and single lists from the selection; -1 (none) starts
        // at 0.
        int from = std::max(extended ? w->list.caret : w->list.curSel, 0);
        // A page is the rows that fit in the viewport less one, and at least 1: a viewport of 200
        // and rows of 20 give 9.
        int page = std::max(1, m_list->viewport()->height() / std::max(1, m_list->sizeHintForRow(0)) - 1);
        int to;
        switch (e.key()) {
        case Qt::Key_Up: to = from - 1; break;
        case Qt::Key_Down: to = from + 1; break;
        case Qt::Key_PageUp: to = from - page; break;
        case Qt::Key_PageDown: to = from + page; break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = count - 1; break;
        default: return true;
        }
        // Targets past either end are clamped, so Down on the last item clicks it again. Shift
        // extends the selection; Control is never passed from keys.
        ListBoxClickByUser(Handle(), std::clamp(to, 0, count - 1), (e.modifiers() & Qt::ShiftModifier) != 0, false);
        return true;
    }

private:
    // Left presses and double clicks go to the layer. Other buttons, releases and moves are
    // swallowed so Qt's selection never changes by itself, and all other events pass on.
    static bool Mouse(HWND h, const QPointer<QListWidget>& list, QEvent* e)
    {
        if (!list)
            return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton)
                return true;
            int row = list->indexAt(me->position().toPoint()).row();
            // Gives focus both to the Qt widget and, if needed, to the layer's window.
            list->setFocus(Qt::MouseFocusReason);
            if (GetFocus() != h)
                ::SetFocus(h);
            // A click below the last row only takes focus.
            if (row < 0)
                return true;
            auto w = FindWindowObject(h);
            // A double click only notifies the parent, and only with LBS_NOTIFY; the press before
            // it already clicked the row.
            if (e->type() == QEvent::MouseButtonDblClick) {
                if (w && (w->style & LBS_NOTIFY))
                    NotifyParent(h, LBN_DBLCLK);
                return true;
            }
            ListBoxClickByUser(h, row, (me->modifiers() & Qt::ShiftModifier) != 0,
                               (me->modifiers() & Qt::ControlModifier) != 0);
            return true;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: return true;
        default: return false;
        }
    }

    // In extended lists each row takes its state from `selected`, and rows past its end count as
    // unselected. In single lists only curSel is selected. Items change only where their state
    // differs.
    void ShowSelection(const Window& w)
    {
        QSignalBlocker blockModel(m_list->selectionModel());
        int count = m_list->count();
        bool extended = (w.style & LBS_EXTENDEDSEL) != 0;
        for (int i = 0; i < count; ++i) {
            bool want = extended ? (static_cast<std::size_t>(i) < w.list.selected.size() && w.list.selected[static_cast<std::size_t>(i)])
                                 : i == w.list.curSel;
            QListWidgetItem* item = m_list->item(i);
            if (item->isSelected() != want)
                item->setSelected(want);
        }
        int caret = extended ? w.list.caret : w.list.curSel;
        // NoUpdate moves the current index without touching the selection.
        if (caret >= 0 && caret < count)
            m_list->selectionModel()->setCurrentIndex(m_list->model()->index(caret, 0), QItemSelectionModel::NoUpdate);
        // Scrolls only when the layer's top differs from the last shown or reported top and is
        // below the row count.
        if (w.list.topIndex != m_shownTop && w.list.topIndex < count) {
            m_shownTop = w.list.topIndex;
            m_list->verticalScrollBar()->setValue(m_shownTop);
        }
    }

    QListWidget* m_list;
    Items m_shown;
    int m_shownTop = 0;
};

} // namespace

std::unique_ptr<Control> MakeComboBox(const Window& w, QWidget* parent)
{
    // DropDownList is made here, parented to `parent`, so that ComboBox can pass it the list
    // height from Placement.
    return std::make_unique<ComboBox>(w, new DropDownList(parent));
}

std::unique_ptr<Control> MakeListBox(const Window& w, QWidget* parent)
{
    return std::make_unique<ListBox>(w, new QListWidget(parent));
}

} // namespace platform::view::qt
