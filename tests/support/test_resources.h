// A small resource set for the platform's own tests: one dialog with a control of each class.
#pragma once

#include "win32/resource.h"

namespace testres {

enum : UINT {
    kDialog = 500,
    kMenu = 501,
    kIcon = 502,
    kButton = 1100,
    kCheck = 1101,
    kCombo = 1102,
    kStatic = 1103,
    kProgress = 1104,
    kList = 1105,
    kEdit = 1106,
    kMultiEdit = 1107,
    kRich = 1108,
    kSpinEdit = 1109,
    kSpin = 1110,
    kIp = 1111,
    kIconStatic = 1112,
    kMenuItem = 40001,
    kMenuGray = 40002,
    kSubItem = 40003,
};

const platform::ResourceSet& Resources();

} // namespace testres
