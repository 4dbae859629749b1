// The items of a list or combo box as a widget shows them, kept in step with the layer's items.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform::view::qt {

// What one list operation changed between the items shown and the layer's items now.
struct ItemChange {
    enum Kind { None, Insert, Remove, Reset } kind = None;
    int index = 0;
};
// Each Items notification follows one insert, delete or reset; the change is found from both ends at once,
// so appending and dropping the oldest item stay cheap in long lists.
ItemChange FindItemChange(const std::vector<std::string>& shown, const std::vector<std::string>& now);

struct ItemSink {
    std::function<void(int index, const std::string& text)> insert;
    std::function<void(int index)> remove;
    std::function<void(const std::vector<std::string>& all)> reset;
};
// Brings `shown` and the widget (through `sink`) to the layer's items.
void FollowItems(std::vector<std::string>& shown, const std::vector<std::string>& now, const ItemSink& sink);

} // namespace platform::view::qt
