// The data kinds (the order of the main dialog's kind list) and the transfer directions.
#pragma once

#define KIND_BOOT_ONLY 0
#define KIND_DATA_ONLY 1
#define KIND_PROGRAM_ONLY 2
#define KIND_PROGRAM_ALL 3
#define KIND_SATCODX 4
#define KIND_STILL_IMAGE 5
#define KIND_KEYDATA 6
#define KIND_BRINDOCK 7
#define KIND_VODOV 8
#define DIRECTION_DOWNLOAD 0
#define DIRECTION_UPLOAD 1
