// The entries of the link's two worker tasks and what they share of the user-interface side.
#pragma once

#include "afx.h"

class CVarnelDlg;

// The reception task (see reception.h) and the download task (see download.h); the parameter is the
// CSerialLink whose connection they serve.
unsigned WINAPI ReadTask(LPVOID pParam);
unsigned WINAPI WriteTask(LPVOID pParam);

// Dispatches what waits in the calling thread's message queue.
void PumpThreadMessages();
// The main dialog's idle (0) and transfer (1) control states; other modes do nothing.
void SetTransferUi(CVarnelDlg* pDlg, BYTE mode);
