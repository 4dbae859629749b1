// Geometry helpers and device contexts of the framework.
#pragma once

#include "win32/types.h"
#include "win32/user.h"

// The default constructor zeroes the point.
class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
};

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    // Converts from any RECT, so system rectangles can be used as CRect directly.
    CRect(const RECT& r) : RECT(r) {}
    // For example, CRect(10, 20, 110, 70) has Width 100 and Height 50.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // These conversions let a CRect go straight to calls that take LPRECT or LPCRECT.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

class CWnd;

// Holds a device-context handle but never releases it. CPaintDC adds the paint bracket.
class CDC {
public:
    HDC m_hDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
    BOOL DrawIcon(POINT point, HICON hIcon) { return ::DrawIcon(m_hDC, point.x, point.y, hIcon); }
};

// BeginPaint runs in the constructor and EndPaint in the destructor. Copying is deleted so each
// BeginPaint gets exactly one EndPaint.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    PAINTSTRUCT m_ps{};

private:
    // The window is kept so that the destructor ends painting on the same window it began on.
    HWND m_hWnd;
};
