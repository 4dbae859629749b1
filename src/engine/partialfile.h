// Files written under a partial name beside their final one: hidden, named ".<name>.part", and given the
// final name only once complete. A failure, or a program killed on the way, never leaves a partial file
// under the final name, nor destroys an earlier file of that name.
#pragma once

#include "afx.h"

// The partial name of a file: ".<name>.part" in the same folder.
CString PartialFileName(LPCTSTR lpszName);
// A path as the user knows it: the partial file's path (which ends in lpszPartial, as given to the file's
// open) with the final name in its place; any other path as it is.
CString FinalNameOfPath(const CString& strPath, LPCTSTR lpszPartial, LPCTSTR lpszName);
// The same name with another extension ("hex" for "Flash(2024 01 05).dat": "Flash(2024 01 05).hex").
CString WithExtension(LPCTSTR lpszName, LPCTSTR lpszExt);
// Opens a partial file for writing, created new; FALSE when it cannot be made (nothing is deleted then: the
// file may be another program's).
BOOL OpenPartialFile(CFile& file, LPCTSTR lpszPartial);
// Flushes and closes the partial file (the framework's exceptions on failure) and gives it its final name,
// replacing an earlier file of that name in one step; FALSE, with the partial file deleted, when the name
// cannot be taken.
BOOL CommitPartialFile(CFile& file, LPCTSTR lpszPartial, LPCTSTR lpszName);
// Closes the partial file, if it is open, and deletes it.
void DiscardPartialFile(CFile& file, LPCTSTR lpszPartial);
