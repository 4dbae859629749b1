// The byte-swapped copy of an uploaded file.
#pragma once

#include "afx.h"

// Writes the copy of the (complete) upload file with every byte pair swapped, beside it with the extension
// "hex"; a copy that cannot be made is reported ("File Open Error") and leaves no file behind.
void ByteSwapToHex(LPCTSTR lpszUploadName);
