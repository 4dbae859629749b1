// The C-runtime and string helpers of the Win32 world that standard C++ lacks.
#pragma once

#include "win32/types.h"

#include <cstddef>

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// Splits a path; any output may be null. There are no drives here: `drive` is always empty.
// `dir` keeps its trailing '/', `ext` is the last component's part from its last '.' on.
// Each part is cut to its _MAX_* size less the NUL.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
// Joins the parts into `path` (at most _MAX_PATH with the NUL), adding the '/' after `dir` and the '.'
// before `ext` where they are missing; `drive` is ignored.
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);

// Case-insensitive for the ASCII letters only.
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, std::size_t count);
char* _strlwr(char* str);
char* _strupr(char* str);

int lstrlen(LPCSTR lpString);
LPSTR lstrcpy(LPSTR lpDest, LPCSTR lpSrc);
// Copies at most iMaxLength - 1 characters and always terminates (when iMaxLength > 0).
LPSTR lstrcpyn(LPSTR lpDest, LPCSTR lpSrc, int iMaxLength);

// At most `count` characters, NUL-terminated only when the text is shorter than `count`;
// -1 when the text did not fit.
int _snprintf(char* buffer, std::size_t count, const char* format, ...) __attribute__((format(printf, 3, 4)));
