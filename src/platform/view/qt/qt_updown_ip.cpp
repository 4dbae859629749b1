// Up-down controls (two arrow buttons that step the layer's position) and IPv4 address fields.
#include "platform/view/qt/qt_control.h"
#include "win32/controls.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace platform::view::qt {
namespace {

// With auto-repeat, a held button emits clicked again and again, one step each time. NoFocus
// leaves the keyboard focus where it was.
QToolButton* ArrowButton(QWidget* parent, Qt::ArrowType arrow)
{
    auto* b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return b;
}

class UpDown : public Control {
public:
    UpDown(const Window& w, QWidget* box) : Control(w.handle, box)
    {
        box->setFocusPolicy(Qt::NoFocus);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* up = ArrowButton(box, Qt::UpArrow);
        auto* down = ArrowButton(box, Qt::DownArrow);
        layout->addWidget(up);
        layout->addWidget(down);
        HWND h = w.handle;
        // Up steps by +1 and down by -1. What a step does to the position is left to the layer.
        QObject::connect(up, &QToolButton::clicked, Context(), [h] { UpDownStepByUser(h, 1); });
        QObject::connect(down, &QToolButton::clicked, Context(), [h] { UpDownStepByUser(h, -1); });
    }
};

// Four line edits, one per byte of the address, with the highest byte first.
class IpField : public Control {
public:
    IpField(const Window& w, QFrame* frame) : Control(w.handle, frame)
    {
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        frame->setAutoFillBackground(true);
        frame->setBackgroundRole(QPalette::Base);
        frame->setFocusPolicy(Qt::NoFocus);
        auto* layout = new QHBoxLayout(frame);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(0);
        HWND h = w.handle;
        for (std::size_t i = 0; i < m_parts.size(); ++i) {
            if (i > 0)
                layout->addWidget(new QLabel(QStringLiteral("."), frame));
            auto* part = new QLineEdit(frame);
            part->setFrame(false);
            part->setAlignment(Qt::AlignCenter);
            part->setMaxLength(3);
            // Together with the maximum length, this keeps each part to 0..255.
            part->setValidator(new QIntValidator(0, 255, part));
            part->setAcceptDrops(false);
            part->setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(part, 1);
            m_parts[i] = part;
            QObject::connect(part, &QLineEdit::textEdited, Context(), [this, h, i](const QString& text) {
                // The address is read and sent on every edit, and an empty part counts as 0.
                DWORD address = Address();
                // A part that reaches three digits moves the focus on, except in the last part.
                if (text.size() == 3 && i + 1 < m_parts.size())
                    Enter(i + 1);
                IpAddressByUser(h, address);
            });
        }
    }

    void Show(const Window& w, Change what) override
    {
        if (what != Change::Created && what != Change::Text)
            return;
        if (!w.ipAddress.blank && !Blank() && Address() == w.ipAddress.address)
            return; // the fields hold it already, as the person typed it: rewriting them would move the caret
        for (std::size_t i = 0; i < m_parts.size(); ++i) {
            QSignalBlocker block(m_parts[i]);
            // Part i takes bits 31-8i down to 24-8i. For 0xC0A80001, part 0 shows 192 and part 3
            // shows 1.
            m_parts[i]->setText(w.ipAddress.blank ? QString() : QString::number((w.ipAddress.address >> (24 - 8 * i)) & 0xFF));
        }
    }

    QWidget* FocusWidget() const override
    {
        for (auto* p : m_parts)
            if (p->hasFocus())
                return p;
        // With no part focused, the first part takes the focus.
        return m_parts[0];
    }

    bool NativeKey(const QKeyEvent& e) override
    {
        std::size_t i = 0;
        while (i < m_parts.size() && !m_parts[i]->hasFocus())
            ++i;
        // Only key presses in a focused part are handled.
        if (i == m_parts.size() || e.type() != QEvent::KeyPress)
            return false;
        bool next = (e.key() == Qt::Key_Period || e.key() == Qt::Key_Space) && !m_parts[i]->text().isEmpty();
        bool back = e.key() == Qt::Key_Backspace && m_parts[i]->text().isEmpty();
        if (next && i + 1 < m_parts.size())
            Enter(i + 1);
        else if (back && i > 0)
            Enter(i - 1);
        // The key is consumed whenever it applies, even in the last or first part, where the focus
        // has nowhere to go.
        return next || back;
    }

private:
    DWORD Address() const
    {
        DWORD a = 0;
        for (auto* p : m_parts)
            a = (a << 8) | (static_cast<DWORD>(p->text().toUInt()) & 0xFF);
        return a;
    }

    bool Blank() const
    {
        for (auto* p : m_parts)
            if (!p->text().isEmpty())
                return false;
        return true;
    }

    void Enter(std::size_t i)
    {
        // The text is selected so that typing replaces the whole part.
        m_parts[i]->setFocus(Qt::TabFocusReason);
        m_parts[i]->selectAll();
    }

    std::array<QLineEdit*, 4> m_parts{};
};

} // namespace

std::unique_ptr<Control> MakeUpDown(const Window& w, QWidget* parent)
{
    return std::make_unique<UpDown>(w, new QWidget(parent));
}

std::unique_ptr<Control> MakeIpField(const Window& w, QWidget* parent)
{
    return std::make_unique<IpField>(w, new QFrame(parent));
}

} // namespace platform::view::qt
