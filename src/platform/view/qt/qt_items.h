// The items of a list or combo box as a widget shows them, kept in step with the layer's items.
#pragma once

#include <deque>
#include <functional>
#include <string>

namespace platform::view::qt {

// Items as the layer holds them (ListState::items).
using Items = std::deque<std::string>;

// What changed between the items shown and the layer's items now, as few widget operations as it takes.
struct ItemChange {
    enum Kind {
        None,
        Insert, // `count` items at `index`
        Remove, // `count` items at `index`
        Shift,  // `count` items leave the front and the layer's newest items follow at the end
        Reset,  // anything else: all items anew
    } kind = None;
    int index = 0;
    int count = 0;
};
// Found from both ends and, for a list that scrolls (the oldest out, the newest in), from the overlap; so
// long lists stay cheap however many operations the layer made since they were last shown.
ItemChange FindItemChange(const Items& shown, const Items& now);

struct ItemSink {
    std::function<void(int index, const Items& texts)> insert;
    std::function<void(int index, int count)> remove;
    std::function<void(const Items& all)> reset;
};
// Brings `shown` and the widget (through `sink`) to the layer's items.
void FollowItems(Items& shown, const Items& now, const ItemSink& sink);

} // namespace platform::view::qt
