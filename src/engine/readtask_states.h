// The states of the reception task (ReadTask, see reception.h): what the box's next bytes are taken for.
#pragma once

#define READ_STATE_HELLO 0
#define READ_STATE_UPLOAD_HEADER 1
#define READ_STATE_UPLOAD_DATA 2
#define READ_STATE_UPLOAD_VERDICT 3
#define READ_STATE_DOWNLOAD_ANSWER 4
#define READ_STATE_DOWNLOAD_RESULT 5
