/*
 * Works out how the layer's items differ from the items a widget shows, then applies that
 * difference through callbacks. FindItemChange first matches a common front and back, which yields
 * one insert or one removal. Failing that, it looks for a list that scrolled, where the oldest
 * entries left and newer ones arrived; otherwise it asks for a full reset. FollowItems turns the
 * result into edits on the shown copy and the matching sink calls, so the copy and the widget stay
 * in step.
 */
#include "platform/view/qt/qt_items.h"

#include <algorithm>

namespace platform::view::qt {
namespace {

// How many places where the layer's first item stands among the shown ones are tried as the overlap.
constexpr int kOverlapTries = 8;

} // namespace

ItemChange FindItemChange(const Items& shown, const Items& now)
{
    std::size_t n = shown.size(), m = now.size();
    std::size_t front = 0;
    while (front < n && front < m && shown[front] == now[front])
        ++front;
    // Equal lengths with every item matching: nothing changed.
    if (front == n && front == m)
        return {};
    std::size_t back = 0;
    // `back` is bounded by what the front left on both sides, so front and back never overlap;
    // shown ABC, now ABXC gives front 2, back 1.
    while (back < n - front && back < m - front && shown[n - 1 - back] == now[m - 1 - back])
        ++back;
    // The front and back cover all of `shown`, so the middle of `now` was inserted: ABC to ABXC is
    // Insert at 2, count 1.
    if (front + back == n)
        return {ItemChange::Insert, static_cast<int>(front), static_cast<int>(m - n)};
    if (front + back == m)
        return {ItemChange::Remove, static_cast<int>(front), static_cast<int>(n - m)};
    // The shown items from some k on begin the layer's items: the oldest k went, newer ones came.
    int tries = 0;
    // Only the first kOverlapTries positions holding now[0] are compared in full, which bounds the
    // cost. For shown ABCD and now CDEF, k=2 matches CD and gives Shift 2.
    for (std::size_t k = 1; k < n && tries < kOverlapTries; ++k) {
        if (shown[k] != now[0])
            continue;
        ++tries;
        std::size_t overlap = n - k;
        if (overlap <= m && std::equal(shown.begin() + static_cast<std::ptrdiff_t>(k), shown.end(), now.begin()))
            return {ItemChange::Shift, 0, static_cast<int>(k)};
    }
    return {ItemChange::Reset, 0, 0};
}

void FollowItems(Items& shown, const Items& now, const ItemSink& sink)
{
    ItemChange c = FindItemChange(shown, now);
    auto at = [](const Items& v, int i) { return v.begin() + i; };
    switch (c.kind) {
    case ItemChange::None: return;
    case ItemChange::Insert: {
        Items added(at(now, c.index), at(now, c.index + c.count));
        shown.insert(at(shown, c.index), added.begin(), added.end());
        sink.insert(c.index, added);
        return;
    }
    case ItemChange::Remove:
        shown.erase(at(shown, c.index), at(shown, c.index + c.count));
        sink.remove(c.index, c.count);
        return;
    case ItemChange::Shift: {
        shown.erase(shown.begin(), at(shown, c.count));
        sink.remove(0, c.count);
        // Once the front is erased, what is left equals the start of `now`, so only the rest of
        // `now` is appended.
        int kept = static_cast<int>(shown.size());
        Items added(at(now, kept), now.end());
        shown.insert(shown.end(), added.begin(), added.end());
        if (!added.empty())
            sink.insert(kept, added);
        return;
    }
    case ItemChange::Reset:
        shown = now;
        sink.reset(shown);
        return;
    }
}

} // namespace platform::view::qt
