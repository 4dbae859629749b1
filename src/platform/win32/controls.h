// Window procedures of the standard controls, and what a person does to them (for views and the robot).
// Internal to the platform layer and its views.
#pragma once

#include "win32/window_internal.h"

namespace platform {

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ProgressProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK IpAddressProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DialogProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

// A person's actions. Each runs on the user-interface thread and notifies the parent as Windows does.
// Scrolling a list and selecting text notify nobody, and the view that reports them shows them already.
void ButtonClickByUser(HWND h);
void ComboSelectByUser(HWND h, int index);
void ListBoxClickByUser(HWND h, int index, bool shift, bool control);
void ListBoxScrollByUser(HWND h, int topIndex);       // the first item that the list now shows
void EditTextByUser(HWND h, const std::string& text); // the whole text, as typed
void EditSelectByUser(HWND h, std::size_t start, std::size_t end); // byte offsets into the layer's text
void UpDownStepByUser(HWND h, int delta);
void IpAddressByUser(HWND h, DWORD address);          // first byte in the high bits
void MenuCommandByUser(HWND h, UINT id);              // ignored when the item is grayed or missing
void SystemCommandByUser(HWND h, UINT id);
void DropFilesByUser(HWND h, const std::vector<std::string>& paths);
void MoveWindowByUser(HWND topLevel, int x, int y); // the outer rectangle's new top-left on the screen

// A rich edit or multi-line edit without a text limit keeps at least this much of its newest text; once
// it holds twice as much, the oldest text goes.
constexpr std::size_t kTextViewKeep = 1u << 20;

} // namespace platform
