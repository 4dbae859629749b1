// The program's resources: dialog templates, menu, icon and string table.
#pragma once

#include "win32/resource.h"

const platform::ResourceSet& AppResources();
