// The box's boot loader generations, as a hello announces them (CSerialLink::m_byLoader).
#pragma once

#define LOADER_OLD 0x20
#define LOADER_V3 0x30
#define LOADER_V4 0x40
