#include "platform/view/qt/qt_items.h"

namespace platform::view::qt {

ItemChange FindItemChange(const std::vector<std::string>& shown, const std::vector<std::string>& now)
{
    std::size_t n = shown.size(), m = now.size();
    if (n == m)
        return {};
    if (m != n + 1 && n != m + 1)
        return {ItemChange::Reset, 0};
    bool insert = m > n;
    const auto& longer = insert ? now : shown;
    const auto& shorter = insert ? shown : now;
    std::size_t s = shorter.size(), l = longer.size();
    // The first difference from the front, or from the back, locates the one item added or removed.
    for (std::size_t step = 0;; ++step) {
        if (step == s || shorter[step] != longer[step])
            return {insert ? ItemChange::Insert : ItemChange::Remove, static_cast<int>(step)};
        if (shorter[s - 1 - step] != longer[l - 1 - step])
            return {insert ? ItemChange::Insert : ItemChange::Remove, static_cast<int>(l - 1 - step)};
    }
}

void FollowItems(std::vector<std::string>& shown, const std::vector<std::string>& now, const ItemSink& sink)
{
    ItemChange c = FindItemChange(shown, now);
    switch (c.kind) {
    case ItemChange::None: return;
    case ItemChange::Insert:
        shown.insert(shown.begin() + c.index, now[static_cast<std::size_t>(c.index)]);
        sink.insert(c.index, shown[static_cast<std::size_t>(c.index)]);
        return;
    case ItemChange::Remove:
        shown.erase(shown.begin() + c.index);
        sink.remove(c.index);
        return;
    case ItemChange::Reset:
        shown = now;
        sink.reset(shown);
        return;
    }
}

} // namespace platform::view::qt
