// The framework subset that the system code uses.
#pragma once

#include "win32.h"

#include "afx/string.h"
#include "afx/file.h"
#include "afx/trace.h"
