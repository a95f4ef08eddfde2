// The host window's procedure and the counted class registration. The window keeps a small
// record in its user data: the control it created, or why it could not.
#include "AxHostWindow.h"

#include <mutex>
#include <new>

#include "platform/oleauto.h"

namespace {

// One per host window, owned through GWLP_USERDATA from WM_CREATE to WM_DESTROY; control holds the
// one reference the window owns, created the outcome reported when there is no control.
struct HostRecord {
    IUnknown* control = nullptr;
    HRESULT created = E_FAIL;
};

// Guards holders and classesRegistered, which every AxHostModule in the process shares.
std::mutex moduleMutex;
int holders = 0;
bool classesRegistered = false;

HostRecord* RecordOf(HWND window) {
    return reinterpret_cast<HostRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT HostWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto* record = new (std::nothrow) HostRecord;
        // Returning -1 from WM_CREATE makes CreateWindowExW fail, so no host window exists without
        // its record.
        if (record == nullptr) return -1;
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        CLSID clsid{};
        // As the platform's host does: a window whose control cannot be made still exists, and
        // says why when asked for the control.
        record->created = CLSIDFromProgID(create->lpszName != nullptr ? create->lpszName : L"", &clsid);
        if (SUCCEEDED(record->created)) {
            record->created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                               reinterpret_cast<void**>(&record->control));
        }
        // Stored even when creation failed, so AxGetControl can report record->created.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
        return 0;
    }
    if (message == WM_DESTROY) {
        HostRecord* record = RecordOf(window);
        // Cleared before the record is freed, so messages arriving after WM_DESTROY find no
        // record.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (record != nullptr && record->control != nullptr) record->control->Release();
        delete record;
        return 0;
    }
    if (message == AtlGetControlMessage()) {
        const HostRecord* record = RecordOf(window);
        // The raw pointer is handed out without AddRef; the window keeps its own reference.
        return reinterpret_cast<LRESULT>(record != nullptr ? record->control : nullptr);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterHostClasses() {
    for (const wchar_t* name : {kAxHostWindowClass, kAxHostLicensedWindowClass}) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = HostWindowProcedure;
        windowClass.lpszClassName = name;
        // A class already registered counts as success, so a registration already made in the
        // process does not fail the module.
        if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    }
    return true;
}

void UnregisterHostClasses() {
    for (const wchar_t* name : {kAxHostWindowClass, kAxHostLicensedWindowClass}) UnregisterClassW(name, nullptr);
}

}  // namespace

AxHostModule::AxHostModule() {
    std::lock_guard lock(moduleMutex);
    // Only the first holder registers; later holders copy its outcome, so a failed registration is
    // not retried until the count returns to 0.
    if (holders++ == 0) classesRegistered = RegisterHostClasses();
    registered_ = classesRegistered;
}

AxHostModule::~AxHostModule() {
    std::lock_guard lock(moduleMutex);
    if (--holders == 0 && classesRegistered) {
        UnregisterHostClasses();
        classesRegistered = false;
    }
}

int AxHostModule::Holders() {
    std::lock_guard lock(moduleMutex);
    return holders;
}

UINT AtlGetControlMessage() {
    // Registered on first use; the same name yields the same message id on every call.
    static const UINT message = RegisterWindowMessageW(L"WM_ATLGETCONTROL");
    return message;
}

HRESULT AxGetControl(HWND window, IUnknown** control) {
    if (control == nullptr) return E_POINTER;
    *control = reinterpret_cast<IUnknown*>(SendMessageW(window, AtlGetControlMessage(), 0, 0));
    if (*control != nullptr) {
        (*control)->AddRef();
        return S_OK;
    }
    // IsWindow guards the user data read, since SendMessageW to a destroyed window returns 0 just
    // like a host without a control.
    const HostRecord* record = IsWindow(window) ? RecordOf(window) : nullptr;
    return record != nullptr && FAILED(record->created) ? record->created : E_FAIL;
}
