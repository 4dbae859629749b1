// Menu 129: the main dialog's menu bar.
#include "res/resource.h"
#include "res/templates.h"
#include "win32/user.h"

#include <iterator>

namespace {

// Exit sends IDOK, the same command an OK button sends.
const platform::MenuItemTemplate kFile[] = {
    {"Load", ID_LOAD, 0, nullptr, 0},
    {"Exit", IDOK, 0, nullptr, 0},
};
const platform::MenuItemTemplate kTelnetMode[] = {
    {"Server Mode", ID_SERVER_MODE, 0, nullptr, 0},
    {"Client Mode", ID_CLIENT_MODE, 0, nullptr, 0},
};
// The entry with no text and id 0 sits between the channel-list commands and the Telnet Mode
// popup. Entries that open a popup carry id 0 plus their child array and its count.
const platform::MenuItemTemplate kOption[] = {
    {"Clear channel list", ID_CLEAR_CHANNEL_LIST, 0, nullptr, 0},
    {"Keep channel list", ID_KEEP_CHANNEL_LIST, 0, nullptr, 0},
    {nullptr, 0, 0, nullptr, 0},
    {"Telnet Mode", 0, 0, kTelnetMode, static_cast<int>(std::size(kTelnetMode))},
};
const platform::MenuItemTemplate kHelp[] = {
    {"How To Upgrade", ID_HOW_TO_UPGRADE, 0, nullptr, 0},
    {"About", ID_ABOUT, 0, nullptr, 0},
};
// The & marks the letter that opens each popup from the keyboard.
const platform::MenuItemTemplate kBar[] = {
    {"&File", 0, 0, kFile, static_cast<int>(std::size(kFile))},
    {"&Option", 0, 0, kOption, static_cast<int>(std::size(kOption))},
    {"&Help", 0, 0, kHelp, static_cast<int>(std::size(kHelp))},
};

} // namespace

platform::MenuTemplate MainMenuTemplate() { return {IDR_MAINMENU, kBar, static_cast<int>(std::size(kBar))}; }
