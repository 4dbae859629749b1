// The string table.
#include "res/resource.h"
#include "res/templates.h"

platform::StringTemplate AboutMenuString() { return {IDS_ABOUTBOX, "&About Varnel..."}; }
