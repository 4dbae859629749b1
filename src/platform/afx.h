// The framework subset that the system code uses.
#pragma once

#include "win32.h"

#include "afx/string.h"
#include "afx/file.h"
#include "afx/trace.h"
#include "afx/wnd.h"
#include "afx/gdi.h"
#include "afx/menu.h"
#include "afx/controls.h"
#include "afx/dialog.h"
#include "afx/app.h"
