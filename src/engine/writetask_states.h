// The states of the download task (WriteTask, see download.h): where a download to the box stands.
#pragma once

#define WRITE_STATE_IDLE 0
#define WRITE_STATE_REQUEST_SENT 1
#define WRITE_STATE_BLOCKS 2
#define WRITE_STATE_AWAIT_END 3
#define WRITE_STATE_BLOCK_SUM 4
#define WRITE_STATE_BLOCK_READY 5
