// Static text, static icons, progress bars and plain containers.
#include "platform/view/qt/qt_control.h"
#include "platform/view/qt/qt_icons.h"
#include "platform/view/qt/qt_scale.h"
#include "platform/view/qt/qt_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <climits>

namespace platform::view::qt {
namespace {

// The low style bits select the static's kind, which is compared with SS_CENTER, SS_RIGHT and
// kStaticLeftNoWrap.
constexpr DWORD kStaticTypeMask = 0x1F;
constexpr DWORD kStaticLeftNoWrap = 0x0C;
constexpr DWORD kStaticSunken = 0x1000;

class Label : public Control {
public:
    Label(const Window& w, QLabel* label) : Control(w.handle, label), m_label(label)
    {
        label->setTextFormat(Qt::PlainText);
        label->setFocusPolicy(Qt::NoFocus);
    }

    void Show(const Window& w, Change what) override
    {
        // Alignment, wrapping and frame depend only on the style. Any kind other than centre or
        // right aligns left, and only kStaticLeftNoWrap turns wrapping off.
        if (what == Change::Created || what == Change::Style) {
            DWORD type = w.style & kStaticTypeMask;
            Qt::Alignment h = type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
            m_label->setAlignment(h | Qt::AlignTop);
            m_label->setWordWrap(type != kStaticLeftNoWrap);
            if ((w.style & kStaticSunken) || (w.exStyle & WS_EX_CLIENTEDGE))
                m_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            else if (w.style & WS_BORDER)
                m_label->setFrameStyle(QFrame::Box | QFrame::Plain);
            else
                m_label->setFrameStyle(QFrame::NoFrame);
        }
        if (what == Change::Created || what == Change::Text || what == Change::Style) {
            QString text = FromLayerLines(w.text);
            // Without SS_NOPREFIX the '&' markers are dropped, so "&Save" shows "Save".
            m_label->setText((w.style & SS_NOPREFIX) ? text : WithoutMnemonics(text));
        }
        // Only the text at creation is kept for TextFits, so text set later never changes the
        // measured need.
        if (what == Change::Created)
            m_templateText = m_label->text();
    }

    // The dialog's scale is made for its template's text; what the program writes there later (a file's
    // name, say) shows in the room the template gives, whenever it comes.
    bool TextFits(const QSize& size) const override
    {
        QFontMetrics fm(m_label->font());
        int frame = 2 * m_label->frameWidth();
        int flags = m_label->wordWrap() ? Qt::TextWordWrap : 0;
        // The text is measured in a box as wide as the control less its frame and unbounded in
        // height. With wrapping the height decides; without it, a long line passes the width.
        QRect need = fm.boundingRect(QRect(0, 0, size.width() - frame, INT_MAX), flags, m_templateText);
        return need.width() <= size.width() - frame && need.height() <= size.height() - frame;
    }

private:
    QLabel* m_label;
    QString m_templateText;
};

class IconLabel : public Control {
public:
    IconLabel(const Window& w, QLabel* label) : Control(w.handle, label), m_label(label)
    {
        label->setFocusPolicy(Qt::NoFocus);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    void Show(const Window& w, Change what) override
    {
        if (what == Change::Created || what == Change::Icon) {
            m_pixmap = PixmapOf(w.staticIcon.icon);
            Paint();
        }
    }

    // The icon keeps its own size, as a static icon does, at the dialog's scale.
    QRect Placement(const QRect& scaled) const override
    {
        // With no pixmap, the template's rectangle stands.
        if (m_pixmap.isNull())
            return scaled;
        return QRect(scaled.topLeft(), IconSize());
    }

    void SetScale(double scale) override
    {
        m_scale = scale;
        Paint();
    }

private:
    QSize IconSize() const
    {
        // The system icon size at the dialog's scale, such as 32 at 1.5 giving 48.
        return QSize(ScaleLength(GetSystemMetrics(SM_CXICON), m_scale), ScaleLength(GetSystemMetrics(SM_CYICON), m_scale));
    }

    void Paint()
    {
        if (m_pixmap.isNull()) {
            m_label->clear();
            return;
        }
        // The pixmap is scaled from the kept original each time, so repeated scale changes do not
        // add up their loss.
        m_label->setPixmap(m_pixmap.scaled(IconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_label->resize(IconSize());
    }

    QLabel* m_label;
    QPixmap m_pixmap;
    double m_scale = 1.0;
};

class ProgressBar : public Control {
public:
    ProgressBar(const Window& w, QProgressBar* bar) : Control(w.handle, bar), m_bar(bar)
    {
        bar->setTextVisible(false);
        bar->setFocusPolicy(Qt::NoFocus);
    }

    void Show(const Window& w, Change what) override
    {
        if (what == Change::Created || what == Change::Range)
            m_bar->setRange(std::min(w.progress.low, w.progress.high), std::max(w.progress.low, w.progress.high));
        if (what == Change::Created || what == Change::Range || what == Change::Position)
            m_bar->setValue(w.progress.pos);
    }

private:
    QProgressBar* m_bar;
};

class Container : public Control {
public:
    Container(const Window& w, QWidget* widget) : Control(w.handle, widget) {}
};

} // namespace

std::unique_ptr<Control> MakeLabel(const Window& w, QWidget* parent)
{
    // The widget is created with its parent, which owns it under Qt's rules; the Control keeps the
    // pointer.
    return std::make_unique<Label>(w, new QLabel(parent));
}

std::unique_ptr<Control> MakeIconLabel(const Window& w, QWidget* parent)
{
    return std::make_unique<IconLabel>(w, new QLabel(parent));
}

std::unique_ptr<Control> MakeProgressBar(const Window& w, QWidget* parent)
{
    return std::make_unique<ProgressBar>(w, new QProgressBar(parent));
}

std::unique_ptr<Control> MakeContainer(const Window& w, QWidget* parent)
{
    return std::make_unique<Container>(w, new QWidget(parent));
}

} // namespace platform::view::qt
