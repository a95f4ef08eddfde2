// Window classes and windows: a process-wide table guarded by one lock, never held while a
// window procedure runs (a procedure may create, size or destroy windows itself).
#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/window.h"

// The record a window handle stands for: the handle is the record's own address, and the table's
// unique_ptr owns it. A handle stays valid only while it is a key in the table, so lookups never
// dereference a stale handle.
struct HWND__ {
    std::wstring className;  // lower case
    WNDPROC procedure = nullptr;
    std::wstring text;
    RECT rect{};
    LONG_PTR userData = 0;
    // Set by DestroyWindow before WM_DESTROY is sent, so a second DestroyWindow from inside the
    // procedure fails instead of sending WM_DESTROY twice. The record stays findable until then,
    // so IsWindow and SendMessageW still reach it.
    bool destroying = false;
};

namespace {

// Class and message names compare without case through this fold: "MyClass" and "MYCLASS" both
// become "myclass". Null becomes the empty string.
std::wstring Lower(LPCWSTR text) {
    std::wstring lower = text != nullptr ? text : L"";
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    return lower;
}

struct WindowTable {
    std::mutex mutex;
    // Keyed by the lower-case class name. The atom handed out at registration is not stored, so
    // classes are found by name only.
    std::map<std::wstring, WNDPROC> classes;
    std::unordered_map<HWND, std::unique_ptr<HWND__>> windows;
    std::map<std::wstring, UINT> messages;
    // The next class atom. It counts up from 0xC000 and stops at 0xFFFF.
    ATOM nextAtom = 0xC000;

    static WindowTable& Instance() {
        // A function-local static is initialised once, even when the first callers race, so every
        // thread shares one table.
        static WindowTable* table = new WindowTable();  // outlives every static destructor
        return *table;
    }
    // Expects the lock held.
    HWND__* Find(HWND window) {
        const auto it = windows.find(window);
        return it != windows.end() ? it->second.get() : nullptr;
    }
};

// The procedure of a live window, or null.
WNDPROC ProcedureOf(HWND window) {
    // Copies the procedure out under the lock, so SendMessageW can call it with the lock released.
    auto& table = WindowTable::Instance();
    std::lock_guard lock(table.mutex);
    HWND__* record = table.Find(window);
    return record != nullptr ? record->procedure : nullptr;
}

}  // namespace

extern "C" {

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
    // cbSize must match exactly, and the name must be non-empty. An empty name could never be
    // found again, because Lower turns a null name into "".
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXW) || windowClass->lpfnWndProc == nullptr ||
        windowClass->lpszClassName == nullptr || *windowClass->lpszClassName == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& table = WindowTable::Instance();
    std::lock_guard lock(table.mutex);
    const std::wstring name = Lower(windowClass->lpszClassName);
    if (table.classes.count(name) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    table.classes.emplace(name, windowClass->lpfnWndProc);
    // Atoms go 0xC000, 0xC001 and so on. Once 0xFFFF is reached, every later class gets 0xFFFF
    // rather than wrapping round to 0, which would read as failure.
    return table.nextAtom == 0xFFFF ? 0xFFFF : table.nextAtom++;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    auto& table = WindowTable::Instance();
    std::lock_guard lock(table.mutex);
    const std::wstring name = Lower(className);
    const auto it = table.classes.find(name);
    if (it == table.classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A window that is mid-destroy still has its record here, so it still blocks unregistering its
    // class.
    for (const auto& [handle, record] : table.windows) {
        if (record->className == name) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    }
    table.classes.erase(it);
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    auto& table = WindowTable::Instance();
    HWND window = nullptr;
    WNDPROC procedure = nullptr;
    {
        std::lock_guard lock(table.mutex);
        const auto it = table.classes.find(Lower(className));
        if (it == table.classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // nothrow new turns an allocation failure into ERROR_NOT_ENOUGH_MEMORY rather than an
        // exception leaving an extern "C" function.
        auto record = std::unique_ptr<HWND__>(new (std::nothrow) HWND__);
        if (!record) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        record->className = it->first;
        record->procedure = procedure = it->second;
        record->text = windowName != nullptr ? windowName : L"";
        // Negative sizes clamp to zero: x=10 with width=-5 gives left 10, right 10.
        record->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        window = record.get();
        // The window is in the table before WM_CREATE, so the procedure can already use
        // SendMessageW or SetWindowLongPtrW on it.
        table.windows.emplace(window, std::move(record));
    }
    // The initialiser follows CREATESTRUCTW's member order, so height lands in cy and width in cx.
    // It passes the caller's unclamped sizes and the caller's own class-name pointer.
    CREATESTRUCTW create{param,  instance, menu,      parent,    height,   width,
                         y,      x,        static_cast<LONG>(style), windowName, className, exStyle};
    // Returning -1 from WM_CREATE aborts creation: DestroyWindow sends WM_DESTROY and removes the
    // record, then the error code is overwritten.
    if (procedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return window;
}

BOOL DestroyWindow(HWND window) {
    auto& table = WindowTable::Instance();
    WNDPROC procedure = nullptr;
    {
        std::lock_guard lock(table.mutex);
        HWND__* record = table.Find(window);
        if (record == nullptr || record->destroying) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        record->destroying = true;
        procedure = record->procedure;
    }
    // The procedure runs without the lock, so it may create, size or destroy other windows.
    procedure(window, WM_DESTROY, 0, 0);
    std::lock_guard lock(table.mutex);
    table.windows.erase(window);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    auto& table = WindowTable::Instance();
    std::lock_guard lock(table.mutex);
    return table.Find(window) != nullptr ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
    auto& table = WindowTable::Instance();
    WNDPROC procedure = nullptr;
    LPARAM size = 0;
    {
        std::lock_guard lock(table.mutex);
        HWND__* record = table.Find(window);
        if (record == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        RECT& rect = record->rect;
        const LONG oldWidth = rect.right - rect.left, oldHeight = rect.bottom - rect.top;
        // With SWP_NOSIZE the old size is reapplied at the possibly new origin. With SWP_NOMOVE
        // only right and bottom change.
        const LONG newWidth = (flags & SWP_NOSIZE) ? oldWidth : std::max(width, 0);
        const LONG newHeight = (flags & SWP_NOSIZE) ? oldHeight : std::max(height, 0);
        if (!(flags & SWP_NOMOVE)) rect.left = x, rect.top = y;
        rect.right = rect.left + newWidth;
        rect.bottom = rect.top + newHeight;
        // WM_SIZE is sent only when the size differs, so a pure move notifies nothing.
        if (newWidth != oldWidth || newHeight != oldHeight) {
            procedure = record->procedure;
            // Width goes in the low 16 bits and height in the high 16: 640x480 gives 0x01E00280.
            size = static_cast<LPARAM>((newWidth & 0xFFFF) | ((newHeight & 0xFFFF) << 16));
        }
    }
    if (procedure != nullptr) procedure(window, WM_SIZE, 0, size);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    auto& table = WindowTable::Instance();
    std::lock_guard lock(table.mutex);
    HWND__* record = table.Find(window);
    if (record == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, record->rect.right - record->rect.left, record->rect.bottom - record->rect.top};
    return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC procedure = ProcedureOf(window);
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

// Message ids count from 0xC000 in first-registration order, and lookup ignores case. "Ping" then
// "PING" both get 0xC000, and the next new name gets 0xC001.
UINT RegisterWindowMessageW(LPCWSTR name) {
    if (name == nullptr || *name == L'\0') return 0;
    auto& table = WindowTable::Instance();
    std::lock_guard lock(table.mutex);
    const auto [it, added] = table.messages.emplace(Lower(name), 0);
    // size() already includes the entry just added, hence the -1.
    if (added) it->second = static_cast<UINT>(0xC000 + table.messages.size() - 1);
    return it->second;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    auto& table = WindowTable::Instance();
    std::lock_guard lock(table.mutex);
    HWND__* record = table.Find(window);
    // Only GWLP_USERDATA is kept. Any other index, or an unknown window, returns 0 and changes
    // nothing.
    if (record == nullptr || index != GWLP_USERDATA) return 0;
    return std::exchange(record->userData, value);
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    auto& table = WindowTable::Instance();
    std::lock_guard lock(table.mutex);
    HWND__* record = table.Find(window);
    return record != nullptr && index == GWLP_USERDATA ? record->userData : 0;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int chars) {
    auto& table = WindowTable::Instance();
    std::lock_guard lock(table.mutex);
    HWND__* record = table.Find(window);
    if (record == nullptr || buffer == nullptr || chars <= 0) return 0;
    // One slot is kept for the terminator: text "Hello" with chars 3 copies "He" and returns 2.
    const int copied = std::min(static_cast<int>(record->text.size()), chars - 1);
    std::copy_n(record->text.data(), copied, buffer);
    buffer[copied] = L'\0';
    return copied;
}

}  // extern "C"

namespace peekora {

// This count includes windows whose WM_DESTROY is still running.
int LiveWindowCount() {
    auto& table = WindowTable::Instance();
    std::lock_guard lock(table.mutex);
    return static_cast<int>(table.windows.size());
}

}  // namespace peekora
