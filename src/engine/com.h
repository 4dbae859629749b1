// The serial transfer engine, whole: the serial link, its two worker tasks and the upgrade protocol with the
// box's boot loader. Each concern has its own header; this one includes them all.
#pragma once

#include "engine/messages.h"         // the system's window messages
#include "engine/loader.h"           // the boot loader generations
#include "engine/datakinds.h"        // the data kinds and directions of the main dialog
#include "engine/readtask_states.h"  // the reception task's states
#include "engine/writetask_states.h" // the download task's states
#include "engine/seriallink.h"       // the link: port, worker tasks' events, locks
#include "engine/workertasks.h"      // the worker tasks' entries
#include "engine/protocol.h"         // hello, request, refusal reasons
#include "engine/validate.h"         // image validation
#include "engine/byteswap.h"         // the byte-swapped copy of an upload
