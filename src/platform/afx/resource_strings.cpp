#include "afx/resource_strings.h"

#include "afx/string.h"
#include "win32/resource.h"

#include <mutex>
#include <unordered_map>

namespace {

struct StringTable {
    std::mutex lock;
    std::unordered_map<UINT, const char*> texts;
};

// Built on first use, so registrations from static initialisers find it.
StringTable& Table()
{
    static StringTable table;
    return table;
}

} // namespace

void AfxRegisterStringTable(const std::pair<UINT, const char*>* entries, std::size_t count)
{
    StringTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    for (std::size_t i = 0; i < count; ++i)
        table.texts[entries[i].first] = entries[i].second;
}

const char* AfxLookupString(UINT id)
{
    StringTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.texts.find(id);
    // Else the string table of the registered resource set.
    return it == table.texts.end() ? platform::FindString(id) : it->second;
}
