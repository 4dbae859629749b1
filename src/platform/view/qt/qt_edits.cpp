// Single-line edits, multi-line edits and rich edits. Typing is Qt's own; the result goes to the layer.
#include "platform/view/qt/qt_control.h"
#include "platform/view/qt/qt_text.h"
#include "win32/controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace platform::view::qt {
namespace {

// Character offsets of the shown text to byte offsets of the layer's text, and back.
int ShownOffset(const std::string& layerText, std::size_t pos, bool lines)
{
    std::string prefix = layerText.substr(0, std::min(pos, layerText.size()));
    return static_cast<int>((lines ? FromLayerLines(prefix) : FromLayerText(prefix)).size());
}

std::size_t LayerOffset(const QString& shown, int pos, bool lines)
{
    QString prefix = shown.left(pos);
    return (lines ? ToLayerLines(prefix) : ToLayerText(prefix)).size();
}

// The person's caret and selection into the layer's edit state.
void MirrorSelection(HWND h, const QString& shown, int start, int end, bool lines)
{
    if (ApplyingLayerState())
        return;
    EditSelectByUser(h, LayerOffset(shown, start, lines), LayerOffset(shown, end, lines));
}

// The up-down control whose buddy is `edit` and that takes the arrow keys.
HWND UpDownOf(HWND edit)
{
    auto w = FindWindowObject(edit);
    auto parent = w ? FindWindowObject(w->parent) : nullptr;
    if (!parent)
        return nullptr;
    for (HWND c : parent->children) {
        auto cw = FindWindowObject(c);
        if (cw && cw->kind == WindowKind::UpDown && cw->upDown.buddy == edit && (cw->style & UDS_ARROWKEYS))
            return c;
    }
    return nullptr;
}

class LineEdit : public Control {
public:
    LineEdit(const Window& w, QLineEdit* edit) : Control(w.handle, edit), m_edit(edit)
    {
        edit->setFocusPolicy(Qt::StrongFocus);
        edit->setAcceptDrops(false);
        HWND h = w.handle;
        QPointer<QLineEdit> guard(edit);
        QObject::connect(edit, &QLineEdit::textEdited, Context(), [h, guard](const QString& text) {
            EditTextByUser(h, ToLayerText(text));
            // The layer may refuse or cut the text: show what it holds.
            auto now = FindWindowObject(h);
            if (now && guard && FromLayerText(now->text) != guard->text()) {
                QSignalBlocker block(guard);
                guard->setText(FromLayerText(now->text));
            }
        });
        auto mirror = [h, guard] {
            if (!guard)
                return;
            int start = guard->hasSelectedText() ? guard->selectionStart() : guard->cursorPosition();
            int end = guard->hasSelectedText() ? guard->selectionEnd() : start;
            MirrorSelection(h, guard->text(), start, end, false);
        };
        QObject::connect(edit, &QLineEdit::cursorPositionChanged, Context(), mirror);
        QObject::connect(edit, &QLineEdit::selectionChanged, Context(), mirror);
    }

    void Show(const Window& w, Change what) override
    {
        QSignalBlocker block(m_edit);
        ApplyScope applying;
        if (what == Change::Created || what == Change::Style) {
            m_edit->setReadOnly((w.style & ES_READONLY) != 0);
            m_edit->setFrame((w.style & WS_BORDER) || (w.exStyle & WS_EX_CLIENTEDGE));
            m_edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        bool text = what == Change::Created || what == Change::Text || what == Change::TextEdit;
        if (text && FromLayerText(w.text) != m_edit->text()) {
            m_edit->setText(FromLayerText(w.text));
            ShowSelection(w);
        }
        if (what == Change::Selection)
            ShowSelection(w);
    }

    bool NativeKey(const QKeyEvent& e) override
    {
        if (e.key() != Qt::Key_Up && e.key() != Qt::Key_Down)
            return false;
        HWND upDown = UpDownOf(Handle());
        if (!upDown)
            return false;
        if (e.type() == QEvent::KeyPress)
            UpDownStepByUser(upDown, e.key() == Qt::Key_Up ? 1 : -1);
        return true;
    }

private:
    void ShowSelection(const Window& w)
    {
        int start = ShownOffset(w.text, w.edit.selStart, false);
        int end = ShownOffset(w.text, w.edit.selEnd, false);
        if (start == end)
            m_edit->setCursorPosition(start);
        else
            m_edit->setSelection(start, end - start);
    }

    QLineEdit* m_edit;
};

class TextBox : public Control {
public:
    TextBox(const Window& w, QPlainTextEdit* edit) : Control(w.handle, edit), m_edit(edit)
    {
        edit->setFocusPolicy(Qt::StrongFocus);
        edit->setAcceptDrops(false);
        HWND h = w.handle;
        QPointer<QPlainTextEdit> guard(edit);
        QObject::connect(edit, &QPlainTextEdit::textChanged, Context(), [h, guard] {
            if (!guard || guard->isReadOnly())
                return;
            EditTextByUser(h, ToLayerLines(guard->toPlainText()));
        });
        auto mirror = [h, guard] {
            if (!guard)
                return;
            QTextCursor c = guard->textCursor();
            MirrorSelection(h, guard->toPlainText(), c.selectionStart(), c.selectionEnd(), true);
        };
        QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, Context(), mirror);
        QObject::connect(edit, &QPlainTextEdit::selectionChanged, Context(), mirror);
    }

    void Show(const Window& w, Change what) override
    {
        QSignalBlocker block(m_edit);
        ApplyScope applying;
        if (what == Change::Created || what == Change::Style) {
            m_edit->setReadOnly((w.style & ES_READONLY) != 0);
            // What the program appends is no one's edit to undo; a person's typing keeps its undo.
            m_edit->setUndoRedoEnabled((w.style & ES_READONLY) == 0);
            bool wraps = !(w.style & (ES_AUTOHSCROLL | WS_HSCROLL));
            m_edit->setLineWrapMode(wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
            m_edit->setVerticalScrollBarPolicy((w.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            m_edit->setHorizontalScrollBarPolicy((w.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            bool framed = (w.style & WS_BORDER) || (w.exStyle & WS_EX_CLIENTEDGE) || w.kind == WindowKind::RichEdit;
            m_edit->setFrameStyle(framed ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
        }
        if (what == Change::Created && ShowText(w))
            ShowSelection(w);
    }

    // Text comes line by line, far faster than a person reads it: appends gather and show once per paint.
    bool Defer(const Window& w, Change what) override
    {
        switch (what) {
        case Change::Text: m_textLate = true; return true;
        case Change::TextEdit: {
            const TextChange& change = w.edit.lastChange;
            bool append = !m_textLate && change.removed == 0 && change.start == m_lateSize &&
                          change.start + change.inserted.size() == w.text.size();
            if (append && m_appended.size() + change.inserted.size() <= kMostAppended) {
                m_appended += change.inserted;
                m_lateSize = w.text.size();
            } else {
                // Anything but an append at the end (the oldest text cut, say): the whole text anew.
                m_textLate = true;
                m_appended.clear();
            }
            return true;
        }
        case Change::Selection: m_selectionLate = true; return true;
        default: return false;
        }
    }

    void CatchUp(const Window& w) override
    {
        QSignalBlocker block(m_edit);
        ApplyScope applying;
        bool selection = m_selectionLate;
        if (m_textLate) {
            selection |= ShowText(w);
        } else if (!m_appended.empty()) {
            QTextCursor end(m_edit->document());
            end.movePosition(QTextCursor::End);
            end.insertText(FromLayerLines(m_appended));
            selection = true;
        }
        if (selection)
            ShowSelection(w);
        m_textLate = m_selectionLate = false;
        m_appended.clear();
        m_appended.shrink_to_fit();
    }

private:
    // Appends gathered beyond this go as one new text instead.
    static constexpr std::size_t kMostAppended = 1 << 18;

    // The layer's whole text; false when the widget showed it already (the person typed it).
    bool ShowText(const Window& w)
    {
        m_lateSize = w.text.size();
        if (ToLayerLines(m_edit->toPlainText()) == w.text)
            return false;
        m_edit->setPlainText(FromLayerLines(w.text));
        return true;
    }

    void ShowSelection(const Window& w)
    {
        QTextCursor c(m_edit->document());
        if (w.edit.selStart >= w.text.size()) {
            // The caret at the end, as text comes in: cheap, and the view follows it.
            c.movePosition(QTextCursor::End);
        } else {
            c.setPosition(ShownOffset(w.text, w.edit.selStart, true));
            c.setPosition(ShownOffset(w.text, w.edit.selEnd, true), QTextCursor::KeepAnchor);
        }
        m_edit->setTextCursor(c);
        m_edit->ensureCursorVisible();
    }

    QPlainTextEdit* m_edit;
    // Deferred: the whole text, or the bytes appended since the widget was last brought up to date.
    bool m_textLate = false;
    bool m_selectionLate = false;
    std::string m_appended;
    std::size_t m_lateSize = 0; // the layer's text size that the widget shows once the appends show
};

} // namespace

std::unique_ptr<Control> MakeLineEdit(const Window& w, QWidget* parent)
{
    return std::make_unique<LineEdit>(w, new QLineEdit(parent));
}

std::unique_ptr<Control> MakeTextBox(const Window& w, QWidget* parent)
{
    return std::make_unique<TextBox>(w, new QPlainTextEdit(parent));
}

} // namespace platform::view::qt
