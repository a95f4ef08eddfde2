// Windows: classes registered by name with a window procedure, windows created from them,
// messages sent to them, and their size. Linux: nothing is ever shown or painted; a window is
// a record in a process-wide table whose procedure runs on the sending thread.
#pragma once

#include "platform/handles.h"

struct HWND__;
using HWND = HWND__*;
struct HMENU__;
using HMENU = HMENU__*;
using ATOM = WORD;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HANDLE hIcon;
    HANDLE hCursor;
    HANDLE hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HANDLE hIconSm;
};

struct CREATESTRUCTW {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr int GWLP_USERDATA = -21;
constexpr LONG ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr LONG ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr LONG ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr LONG ERROR_CANNOT_FIND_WND_CLASS = 1407;

extern "C" {
// Class names compare without regard to case. A second registration of a name fails with
// ERROR_CLASS_ALREADY_EXISTS; unregistering a class that still has windows fails with
// ERROR_CLASS_HAS_WINDOWS.
PEEKORA_API ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
PEEKORA_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// The procedure sees WM_CREATE (lParam: the CREATESTRUCTW); a result of -1 destroys the window
// again and the call returns null. The size is the client area's (there is no frame).
PEEKORA_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                 int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Sends WM_DESTROY, then forgets the window.
PEEKORA_API BOOL DestroyWindow(HWND window);
PEEKORA_API BOOL IsWindow(HWND window);
// Moves and sizes; WM_SIZE (lParam: width | height << 16) follows a change of size.
PEEKORA_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
PEEKORA_API BOOL GetClientRect(HWND window, RECT* rect);
// Calls the window's procedure on this thread; 0 for a window that does not exist.
PEEKORA_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PEEKORA_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The same name (any case) gives the same number, from 0xC000 on; 0 for an empty name.
PEEKORA_API UINT RegisterWindowMessageW(LPCWSTR name);
PEEKORA_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
PEEKORA_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
// Copies the window text with its terminator into `buffer`; returns the characters copied.
PEEKORA_API int GetWindowTextW(HWND window, LPWSTR buffer, int chars);
}

namespace peekora {
// Windows alive in this process, for tests that prove none is left behind.
PEEKORA_API int LiveWindowCount();
}  // namespace peekora
