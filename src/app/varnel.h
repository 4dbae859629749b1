// CVarnelApp: the application object; runs the main dialog modally.
#pragma once

#include "afx.h"

class CVarnelApp : public CWinApp {
public:
    CVarnelApp();
    ~CVarnelApp() override;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CVarnelApp theApp;
