// CAboutDlg: the About box.
#pragma once

#include "afx.h"
#include "res/resource.h"

// Created on the stack and run modally by CVarnelDlg::OnAbout, from its menu command or the system
// menu entry.
class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;

    enum { IDD = IDD_ABOUTBOX };

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
};
