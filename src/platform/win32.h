// The Win32 subset that the system code uses.
#pragma once

#include "win32/types.h"
#include "win32/error.h"
#include "win32/kernel.h"
#include "win32/winsock.h"
#include "win32/comm.h"
#include "win32/crt.h"
#include "win32/files.h"
#include "win32/user.h"
#include "win32/shell.h"
