// Resource and command ids of the program.
#pragma once

// Dialogs, menu, icon, strings.
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_VARNEL_DIALOG 102
#define IDR_MAINFRAME 128
#define IDR_MAINMENU 129
#define IDD_DEBUG_DIALOG 136
#define IDD_TELNET_DIALOG 137

// System menu item of the main dialog.
#define IDM_ABOUTBOX 0x0010

// Main dialog (102).
#define IDC_COMBO_PORT 1000
#define IDC_COMBO_KIND 1001
#define IDC_PROGRESS 1002
#define IDC_STATIC_STATUS 1003
#define IDC_COMBO_DIRECTION 1004
#define IDC_STATIC_FLASH_WRITE 1005
#define IDC_COMBO_BAUD 1006

// Buttons of the main dialog and menu commands.
#define ID_HOW_TO_UPGRADE 57670
#define ID_CONNECT 57671
#define ID_DISCONNECT 57672
#define ID_LOAD 57673
#define ID_ABORT 57674
#define ID_DEBUG 57675
#define ID_TELNET 57676
#define ID_ABOUT 32773
#define ID_CLEAR_CHANNEL_LIST 32777
#define ID_KEEP_CHANNEL_LIST 32778
#define ID_SERVER_MODE 32780
#define ID_CLIENT_MODE 32781

// Debug console (136).
#define IDC_LIST_LINES 1010
#define IDC_BTN_CAPTURE_ON 1011
#define IDC_BTN_CAPTURE_OFF 1012
#define IDC_RICHEDIT_TEXT 1025

// Telnet console (137).
#define IDC_IPADDRESS_SERVER 1012
#define IDC_EDIT_OUTPUT 1013
#define IDC_BTN_START 1015
#define IDC_BTN_STOP 1016
#define IDC_EDIT_INPUT 1017
#define IDC_SPIN_PORT 1019
#define IDC_EDIT_PORT 1020
#define IDC_CHECK_REMOTE 1023
