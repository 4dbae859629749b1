// Files by name: attributes, renaming and deleting. Names are as the C library takes them: relative to the
// current directory, or absolute.
#pragma once

#include "win32/types.h"

#ifndef FILE_ATTRIBUTE_NORMAL
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#endif
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define MOVEFILE_REPLACE_EXISTING 0x00000001u

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL for anything else that exists;
// INVALID_FILE_ATTRIBUTES with the last error when nothing of that name can be found.
DWORD GetFileAttributes(LPCSTR lpFileName);
// Renames a file within its file system. An existing file of the new name fails the call
// (ERROR_ALREADY_EXISTS), unless MOVEFILE_REPLACE_EXISTING is given: then it is replaced in one step, so
// that the new name always names either the old file or the new one. A folder is never replaced
// (ERROR_ACCESS_DENIED).
BOOL MoveFileEx(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
BOOL DeleteFile(LPCSTR lpFileName);
