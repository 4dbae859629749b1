/*
 * Keeps a Qt widget for each layer window. Apply takes a handle and a Change, reads the window's
 * current state with FindWindowObject, and then creates, updates or drops the matching TopLevel (a
 * window with no parent) or Control (a child window). Positions and sizes go through the
 * top-level's scale. That scale is set from the font before the first show, then grown in
 * ShowFirstTime until texts fit. Controls may defer content changes: these gather in m_deferred,
 * and a single-shot timer runs Flush, which also runs before a window first shows. When a frame
 * moves on screen, FrameMoved turns its place back into layer pixels and tells the layer.
 */
#include "platform/view/qt/qt_presenter.h"

#include "platform/view/qt/qt_scale.h"
#include "win32/controls.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform::view::qt {
namespace {

// How far the scale may grow beyond the font's own so that every text is fully visible.
constexpr double kMostFitGrowth = 2.0;
// Each growth step multiplies the scale by this much. From a base of 1.0 the scale can reach
// 1.04^17 ≈ 1.95, because 1.04^18 ≈ 2.03 would pass twice the base.
constexpr double kFitStep = 1.04;
// Deferred content shows this long after its first change: about one frame.
constexpr int kFlushMs = 15;

} // namespace

Presenter::Presenter()
{
    // Apply starts the timer only when it is not already running, so changes made while it counts
    // down share one flush instead of restarting it.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushMs);
    QObject::connect(&m_flushTimer, &QTimer::timeout, [this] { Flush(); });
}

void Presenter::Flush()
{
    // A direct call, as from ShowFirstTime, takes the place of the pending timed one, so the same
    // set is not flushed twice.
    m_flushTimer.stop();
    if (m_deferred.empty())
        return;
    ApplyScope applying;
    // The loop walks its own copy. The clear puts the member into a known empty state, since a
    // moved-from set's contents are unspecified.
    auto deferred = std::move(m_deferred);
    m_deferred.clear();
    for (HWND h : deferred) {
        Control* c = FindControl(h);
        auto w = FindWindowObject(h);
        // Handles whose window object or control is gone, or whose control has no widget, are
        // skipped.
        if (c && w && c->Widget())
            c->CatchUp(*w);
    }
}

Presenter::~Presenter()
{
    ApplyScope applying;
    // Controls go before the top-levels whose client widgets are their parents.
    m_controls.clear();
    m_topLevels.clear();
}

TopLevel* Presenter::FindTopLevel(HWND h) const
{
    auto it = m_topLevels.find(h);
    return it == m_topLevels.end() ? nullptr : it->second.get();
}

Control* Presenter::FindControl(HWND h) const
{
    auto it = m_controls.find(h);
    return it == m_controls.end() ? nullptr : it->second.get();
}

QWidget* Presenter::WidgetOf(HWND h) const
{
    if (TopLevel* t = FindTopLevel(h))
        return t->Frame();
    if (Control* c = FindControl(h))
        return c->Widget();
    return nullptr;
}

double Presenter::ScaleFor(HWND h) const
{
    // A window takes the scale of its top-level; if that top-level has no entry, the scale is 1.0.
    TopLevel* t = FindTopLevel(TopLevelOf(h));
    return t ? t->Scale() : 1.0;
}

void Presenter::Apply(HWND h, Change what)
{
    ApplyScope applying;
    auto w = FindWindowObject(h);
    // A window the layer no longer has is treated as destroyed. Erasing an absent key does
    // nothing, so the handle can be dropped from all three places at once.
    if (what == Change::Destroyed || !w) {
        m_deferred.erase(h);
        m_controls.erase(h);
        m_topLevels.erase(h);
        return;
    }
    if (what == Change::Created) {
        Create(*w);
        return;
    }
    if (TopLevel* top = FindTopLevel(h)) {
        switch (what) {
        case Change::Text: top->ShowCaption(*w); break;
        case Change::Icon: top->ShowIcon(*w); break;
        case Change::Menu: top->ShowMenu(*w); break;
        case Change::Rect:
            // The font scale is set only until the first show. After that ShowFirstTime may have
            // grown it, and recomputing it would shrink it back.
            if (!top->ShownOnce())
                top->SetScale(FontScale(top->Frame()->font(), w->dialog.baseUnitX, w->dialog.baseUnitY));
            top->ShowSize(*w);
            // After the first show, a layer position that differs from the last one agreed moves
            // the frame. Before it, the Visible case places the window.
            if (top->ShownOnce() && QPoint(w->rect.left, w->rect.top) != top->LayerPosition())
                PlaceTop(*top, *w);
            break;
        case Change::Visible:
            // The scale is fitted before placing, so centring uses the final frame size.
            if (w->visible && !top->ShownOnce()) {
                ShowFirstTime(*top, *w);
                PlaceTop(*top, *w);
            }
            top->ShowVisible(*w);
            break;
        case Change::Style: top->ShowStyle(*w); break;
        case Change::Focus:
            // Only while the layer's focus is still on the window itself: a dialog that took the focus has
            // passed it to one of its controls by the time this change arrives, and that control shows it.
            if (GetFocus() == h)
                top->Client()->setFocus(Qt::OtherFocusReason);
            break;
        default: break;
        }
        return;
    }
    Control* c = FindControl(h);
    if (!c || !c->Widget())
        return;
    switch (what) {
    case Change::Rect: Place(*w); break;
    case Change::Visible: c->Widget()->setVisible(w->visible); break;
    case Change::Enabled: c->Widget()->setEnabled(w->enabled); break;
    case Change::Focus:
        // Only when the layer's focus is on this control and its widget does not already have it.
        if (QWidget* f = c->FocusWidget(); f && !f->hasFocus() && GetFocus() == h)
            f->setFocus(Qt::OtherFocusReason);
        break;
    default:
        // Content changes: either shown now, or deferred. A handle is added only once, so three
        // text changes within kFlushMs lead to one CatchUp.
        if (!c->Defer(*w, what)) {
            c->Show(*w, what);
        } else if (m_deferred.insert(h).second && !m_flushTimer.isActive()) {
            m_flushTimer.start();
        }
        break;
    }
}

void Presenter::Create(const Window& w)
{
    // A window with no parent becomes a top-level. Its frame is owned by the owner's frame when
    // the owner is a known top-level.
    if (!w.parent) {
        TopLevel* owner = FindTopLevel(w.owner);
        auto top = std::make_unique<TopLevel>(w, owner ? owner->Frame() : nullptr, [this](HWND h) { FrameMoved(h); });
        top->ShowCaption(w);
        m_topLevels[w.handle] = std::move(top);
        return;
    }
    QWidget* parent = nullptr;
    if (TopLevel* t = FindTopLevel(w.parent))
        parent = t->Client();
    else if (Control* c = FindControl(w.parent))
        parent = c->Widget();
    // A child whose parent has no widget here gets no control, and later changes to it are
    // ignored.
    if (!parent)
        return;
    auto control = MakeControl(w, parent);
    control->Show(w, Change::Created);
    control->Widget()->setEnabled(w.enabled);
    // The control must be in the map before Place, which looks it up by handle.
    Control* c = control.get();
    m_controls[w.handle] = std::move(control);
    Place(w);
    c->Widget()->setVisible(w.visible);
}

void Presenter::Place(const Window& w)
{
    Control* c = FindControl(w.handle);
    if (!c || !c->Widget())
        return;
    double scale = ScaleFor(w.handle);
    c->SetScale(scale);
    // Example: rect (10,20,110,40) at scale 1.5 gives QRect(15,30,150,30); the control's Placement
    // may then change it.
    c->Widget()->setGeometry(c->Placement(ScaleRect(w.rect, scale)));
}

void Presenter::PlaceAll(HWND top)
{
    for (auto& [h, c] : m_controls) {
        if (TopLevelOf(h) != top)
            continue;
        if (auto w = FindWindowObject(h))
            Place(*w);
    }
}

QPoint Presenter::ScreenPosition(TopLevel& top, const Window& w) const
{
    TopLevel* owner = FindTopLevel(w.owner);
    if (w.topLevel.centred) {
        QRect area;
        // A centred window centres over its owner's frame while that frame is visible and not
        // minimized, else over the primary screen's available area.
        if (owner && owner->Frame()->isVisible() && !owner->Frame()->isMinimized())
            area = owner->Frame()->frameGeometry();
        else if (QScreen* screen = QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
        QRect r(QPoint(0, 0), top.FrameSize());
        r.moveCenter(area.center());
        return r.topLeft();
    }
    if (owner) {
        // For an owned window, its layer offset from the owner's client origin is scaled and added
        // to the client widget's global position. Example: client at layer (100,50), window at
        // (130,70), scale 1.5 gives an offset of (45,30).
        POINT origin{0, 0};
        ClientToScreen(w.owner, &origin);
        QPoint offset(ScaleLength(w.rect.left - origin.x, top.Scale()), ScaleLength(w.rect.top - origin.y, top.Scale()));
        return owner->Client()->mapToGlobal(QPoint(0, 0)) + offset;
    }
    // With no owner, the layer position is the screen position, unscaled.
    return QPoint(w.rect.left, w.rect.top);
}

QPoint Presenter::LayerPosition(TopLevel& top, const Window& w, QPoint screen) const
{
    TopLevel* owner = FindTopLevel(w.owner);
    if (!owner)
        return screen;
    POINT origin{0, 0};
    ClientToScreen(w.owner, &origin);
    // This reverses the owned case of ScreenPosition: the screen offset is divided by the scale,
    // then added to the owner's layer client origin.
    QPoint offset = screen - owner->Client()->mapToGlobal(QPoint(0, 0));
    return QPoint(origin.x + ToLayerPixels(offset.x(), top.Scale()), origin.y + ToLayerPixels(offset.y(), top.Scale()));
}

void Presenter::PlaceTop(TopLevel& top, const Window& w)
{
    QPoint wanted = ScreenPosition(top, w);
    top.MoveFrame(wanted);
    QPoint layer(w.rect.left, w.rect.top);
    // A centred place is chosen by the view, and the frame may land somewhere other than wanted.
    // In either case the layer learns the actual place.
    if (w.topLevel.centred || top.Frame()->pos() != wanted) {
        layer = LayerPosition(top, w, top.Frame()->pos());
        MoveWindowByUser(w.handle, layer.x(), layer.y());
    }
    // Apply's Rect case compares the layer's position with this value to spot moves made by the
    // layer.
    top.SetLayerPosition(layer);
}

void Presenter::FrameMoved(HWND h)
{
    TopLevel* top = FindTopLevel(h);
    auto w = FindWindowObject(h);
    if (!top || !w || !top->ShownOnce())
        return;
    // The window manager has framed the window since the view placed it: the place is kept on the screen
    // again, with the frame (a window placed near the screen's bottom would otherwise stand partly below it).
    if (top->FrameChanged())
        top->MoveFrame(top->Frame()->pos());
    QPoint at = top->Frame()->pos();
    // A frame at the computed place is where the view put it, so the layer is not told.
    if (ScreenPosition(*top, *w) == at)
        return;
    // The person (or the window manager) moved it: the layer follows.
    QPoint layer = LayerPosition(*top, *w, at);
    MoveWindowByUser(h, layer.x(), layer.y());
    top->SetLayerPosition(layer);
}

// Before a window first shows, its scale grows (never shrinks) until every control's text is fully visible.
void Presenter::ShowFirstTime(TopLevel& top, const Window& w)
{
    // Deferred content is caught up first, so each control measures its current state.
    Flush();
    double base = top.Scale();
    double scale = base;
    std::vector<std::pair<Control*, RECT>> texts;
    for (auto& [h, c] : m_controls) {
        if (TopLevelOf(h) != w.handle)
            continue;
        if (auto cw = FindWindowObject(h))
            texts.emplace_back(c.get(), cw->rect);
    }
    auto allFit = [&](double s) {
        for (auto& [c, rect] : texts)
            if (!c->TextFits(ScaleRect(rect, s).size()))
                return false;
        return true;
    };
    // The scale stops growing when every text fits or the next step would pass twice the base,
    // even if some text still does not fit.
    while (!allFit(scale) && scale * kFitStep <= base * kMostFitGrowth)
        scale *= kFitStep;
    top.SetScale(scale);
    // Every control is placed again at the new scale before the frame takes its size.
    PlaceAll(w.handle);
    top.ShowSize(w);
}

} // namespace platform::view::qt
