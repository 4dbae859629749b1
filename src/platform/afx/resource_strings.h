// The string table that CString::LoadString reads: resource data registers its entries here.
#pragma once

#include "win32/types.h"

#include <cstddef>
#include <utility>

// The texts must outlive the program's use of them (string literals). A later entry for an id replaces
// an earlier one. Safe to call from static initialisers and from any thread.
void AfxRegisterStringTable(const std::pair<UINT, const char*>* entries, std::size_t count);
