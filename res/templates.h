// The program's resource templates, one function per resource.
#pragma once

#include "win32/resource.h"

// Each trailing number is the resource id that the returned template carries, as defined in
// res/resource.h.
platform::DialogTemplate AboutDialogTemplate();  // 100
platform::DialogTemplate MainDialogTemplate();   // 102
platform::DialogTemplate DebugDialogTemplate();  // 136
platform::DialogTemplate TelnetDialogTemplate(); // 137
platform::MenuTemplate MainMenuTemplate();       // 129
platform::IconTemplate AppIconTemplate();        // 128
platform::StringTemplate AboutMenuString();      // 101
