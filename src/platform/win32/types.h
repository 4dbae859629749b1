// Basic Win32 types, handles and macros used by the system code.
#pragma once

#include <cstddef>
#include <cstdint>

// BOOL is a plain int, so any nonzero value counts as true, not only TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// DWORD, LONG and ULONG are fixed at 32 bits, LONG too even where long is 64.
typedef std::uint32_t DWORD;
typedef unsigned int UINT;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef short SHORT;
typedef unsigned short USHORT;
typedef char CHAR;
// Text is narrow only: TCHAR is char, and _T and TEXT leave literals as they are.
typedef char TCHAR;
typedef unsigned char UCHAR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef char* LPTSTR;
typedef const char* LPCTSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef int* LPINT;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::uintptr_t DWORD_PTR;
// WPARAM and LPARAM are pointer-sized, so a pointer fits, as when DropFilesByUser passes one in
// WPARAM.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif
#define _T(x) x
#define TEXT(x) x

// Opaque handles: pointers to the layer's own objects.
struct KernelObjectTag;
// Distinct incomplete tag types keep HWND, HMENU and the other handles from converting into one
// another; HCURSOR shares IconTag with HICON.
struct WindowTag;
struct MenuTag;
struct IconTag;
struct DcTag;
struct DropTag;
struct InstanceTag;
struct CursorTag;
struct BrushTag;
typedef void* HANDLE;
typedef WindowTag* HWND;
typedef MenuTag* HMENU;
typedef IconTag* HICON;
typedef IconTag* HCURSOR;
typedef DcTag* HDC;
typedef DropTag* HDROP;
typedef InstanceTag* HINSTANCE;
typedef BrushTag* HBRUSH;
// An HGLOBAL is the address of a block that GlobalAlloc created.
typedef HANDLE HGLOBAL;
typedef HINSTANCE HMODULE;

// An all-ones pointer value, distinct from null.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

// Each keeps only the bits it names: HIWORD(0x12345678) is 0x1234.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
// Low word from a, high word from b: MAKELONG(0x1234, 0xABCD) is 0xABCD1234, which as a signed
// LONG is negative.
#define MAKELONG(a, b) (static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKEWORD(a, b) (static_cast<WORD>(static_cast<BYTE>(a) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
typedef POINT* LPPOINT;

#define MAX_PATH 260
#define MAXDWORD 0xffffffffu
