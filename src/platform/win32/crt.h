// The C-runtime and string helpers of the Win32 world that standard C++ lacks.
#pragma once

#include "win32/types.h"

#include <cstddef>
#include <cstdio>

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

// Share flags of _fsopen.
#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYRD 0x30
#define _SH_DENYNO 0x40

// fopen with a share flag, taken as CFile takes its sharing modes (afx/file.h). Only a regular file opens,
// and the open never waits: a folder (EISDIR), a FIFO, a device or a socket (EACCES) is refused.
std::FILE* _fsopen(const char* filename, const char* mode, int shflag);
// Positions and lengths past 2 GiB.
int _fseeki64(std::FILE* stream, long long offset, int origin);
long long _ftelli64(std::FILE* stream);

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
