// The desktop's style with what the program's windows need of it: the keyboard focus always shows (a focus
// ring on buttons, check boxes and combo boxes, an outline on lists and text views), and a drop-down list
// opens below its field as a list with a scroll bar, not over it; a scroll bar's thumb is darker than its groove.
#pragma once

#include <QProxyStyle>

class QStyleOptionSlider;

namespace platform::view::qt {

class ViewStyle : public QProxyStyle {
public:
    ViewStyle() = default;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;

private:
    void DrawScrollBarThumb(const QStyleOptionSlider* bar, QPainter* painter, const QWidget* widget) const;
};

} // namespace platform::view::qt
