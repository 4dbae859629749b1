#include "platform/view/qt/qt_style.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyleOption>
#include <QStyleOptionSlider>

namespace platform::view::qt {
namespace {

// Styles draw the focus only after keyboard use; the program's focus moves through the layer, where Qt
// cannot tell a key from a click: the focused control always shows it while it is drawn.
class FocusShown {
public:
    explicit FocusShown(const QStyleOption* option) : m_option(const_cast<QStyleOption*>(option))
    {
        if (m_option && (m_option->state & QStyle::State_HasFocus)) {
            m_saved = m_option->state;
            m_option->state |= QStyle::State_KeyboardFocusChange;
            m_changed = true;
        }
    }
    ~FocusShown()
    {
        if (m_changed)
            m_option->state = m_saved;
    }
    FocusShown(const FocusShown&) = delete;
    FocusShown& operator=(const FocusShown&) = delete;

private:
    QStyleOption* m_option;
    QStyle::State m_saved;
    bool m_changed = false;
};

void DrawFocusOutline(const QStyleOption* option, QPainter* painter, int radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, radius > 0);
    painter->setPen(QPen(option->palette.highlight().color(), 1));
    painter->setBrush(Qt::NoBrush);
    QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->drawRoundedRect(r, radius, radius);
    painter->restore();
}

} // namespace

int ViewStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const
{
    if (hint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void ViewStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    if (element == PE_FrameFocusRect) {
        // A ring that shows on any background (some styles draw a faint one).
        DrawFocusOutline(option, painter, 2);
        return;
    }
    FocusShown shown(option);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ViewStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const
{
    FocusShown shown(option);
    QProxyStyle::drawControl(element, option, painter, widget);
    // Lists and text views show the focus on their frame, also with no item or caret to mark.
    if (element == CE_ShapedFrame && (option->state & State_HasFocus) && qobject_cast<const QAbstractScrollArea*>(widget))
        DrawFocusOutline(option, painter, 0);
}

void ViewStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                   const QWidget* widget) const
{
    FocusShown shown(option);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ScrollBar)
        DrawScrollBarThumb(qstyleoption_cast<const QStyleOptionSlider*>(option), painter, widget);
}

void ViewStyle::DrawScrollBarThumb(const QStyleOptionSlider* bar, QPainter* painter, const QWidget* widget) const
{
    if (!bar || !(bar->state & State_Enabled) || bar->maximum <= bar->minimum)
        return;
    const QRect groove = subControlRect(CC_ScrollBar, bar, SC_ScrollBarGroove, widget);
    const QRect thumb = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    if (groove.isEmpty() || thumb.isEmpty())
        return;
    // A pale groove and a thumb clearly darker than it, darker still under the pointer and while dragged: some
    // styles draw the thumb paler than its groove, and then the groove reads as the thumb, upside down.
    const QPalette& palette = bar->palette;
    const bool pressed = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_Sunken);
    const bool hovered = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_MouseOver);
    QColor fill = palette.color(QPalette::Mid);
    if (pressed)
        fill = fill.darker(150);
    else if (hovered)
        fill = fill.darker(120);
    painter->save();
    painter->fillRect(groove, palette.color(QPalette::Window).lighter(104));
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(fill.darker(130), 1));
    painter->setBrush(fill);
    const bool vertical = bar->orientation == Qt::Vertical;
    QRectF r = QRectF(thumb).adjusted(vertical ? 2.5 : 0.5, vertical ? 0.5 : 2.5, vertical ? -2.5 : -0.5,
                                      vertical ? -0.5 : -2.5);
    painter->drawRoundedRect(r, 2, 2);
    painter->restore();
}

} // namespace platform::view::qt
