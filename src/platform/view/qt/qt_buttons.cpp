// Push buttons and check boxes.
#include "platform/view/qt/qt_control.h"
#include "platform/view/qt/qt_text.h"
#include "win32/controls.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

namespace platform::view::qt {
namespace {

// The width is measured on WithoutMnemonics of the text, not on the raw text.
int TextWidth(const QWidget* w, const QString& text)
{
    return QFontMetrics(w->font()).horizontalAdvance(WithoutMnemonics(text));
}

class PushButton : public Control {
public:
    PushButton(const Window& w, QPushButton* button) : Control(w.handle, button), m_button(button)
    {
        // With auto-default off, Qt does not make a focused button the default one. Only the
        // layer's BS_DEFPUSHBUTTON style sets the default, in Show.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        HWND h = w.handle;
        // The click reaches the layer by handle. The connection lives on Context, so it ends with
        // the control.
        QObject::connect(button, &QPushButton::clicked, Context(), [h] { ButtonClickByUser(h); });
    }

    void Show(const Window& w, Change what) override
    {
        // Created writes both the text and the default state. A later change updates only the part
        // it names.
        if (what == Change::Created || what == Change::Text)
            m_button->setText(FromLayerText(w.text));
        if (what == Change::Created || what == Change::Style)
            m_button->setDefault((w.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    }

    bool TextFits(const QSize& size) const override
    {
        // Example: a margin metric of 6 gives 12 pixels, so text 80 pixels wide needs a width of
        // at least 92. The height needs the font height plus 2.
        int margin = 2 * m_button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, m_button);
        return TextWidth(m_button, m_button->text()) + margin <= size.width() &&
               QFontMetrics(m_button->font()).height() + 2 <= size.height();
    }

private:
    QPushButton* m_button;
};

class CheckBox : public Control {
public:
    CheckBox(const Window& w, QCheckBox* box) : Control(w.handle, box), m_box(box)
    {
        box->setFocusPolicy(Qt::StrongFocus);
        HWND h = w.handle;
        // The guard turns null if the box is deleted while ButtonClickByUser runs, so the lambda
        // checks it before touching the widget.
        QPointer<QCheckBox> guard(box);
        QObject::connect(box, &QCheckBox::clicked, Context(), [h, guard] {
            ButtonClickByUser(h);
            // The layer decides the check mark (a plain check box keeps it).
            auto now = FindWindowObject(h);
            if (now && guard) {
                // Blocking signals keeps the corrective setChecked from emitting toggled.
                QSignalBlocker block(guard);
                guard->setChecked(now->button.check != 0);
            }
        });
    }

    void Show(const Window& w, Change what) override
    {
        // Signals are blocked for the whole update, so writing the text or check state emits
        // nothing to handlers.
        QSignalBlocker block(m_box);
        if (what == Change::Created || what == Change::Text)
            m_box->setText(FromLayerText(w.text));
        if (what == Change::Created || what == Change::Check)
            m_box->setChecked(w.button.check != 0);
    }

    bool TextFits(const QSize& size) const override
    {
        // The box, the gap and the text, as the style lays them out.
        return m_box->sizeHint().width() <= size.width() && QFontMetrics(m_box->font()).height() <= size.height();
    }

private:
    QCheckBox* m_box;
};

} // namespace

// The widget is parented to `parent`. The Control's destructor hides it and schedules its
// deletion.
std::unique_ptr<Control> MakePushButton(const Window& w, QWidget* parent)
{
    return std::make_unique<PushButton>(w, new QPushButton(parent));
}

std::unique_ptr<Control> MakeCheckBox(const Window& w, QWidget* parent)
{
    return std::make_unique<CheckBox>(w, new QCheckBox(parent));
}

} // namespace platform::view::qt
