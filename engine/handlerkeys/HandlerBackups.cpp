// Keeping and putting back the handlers an association replaces.
#include "handlerkeys/HandlerBackups.h"

#include "handlerkeys/RegistryHelpers.h"
#include "platform/com.h"
#include "platform/registry.h"

namespace peekora::keys {

std::wstring HandlerKeyPath(const std::wstring& owner, const HandlerSlot& slot) {
    // For ".mkv" this yields ".mkv\ShellEx\" followed by the slot's interface key.
    return owner + L"\\ShellEx\\" + slot.interfaceKey;
}

bool NamesClass(const std::wstring& text, REFCLSID classId) {
    CLSID named{};
    // Text that does not parse as a class identifier never matches.
    return SUCCEEDED(CLSIDFromString(text.c_str(), &named)) && named == classId;
}

HRESULT SaveHandlerBackups(const std::wstring& extension, std::initializer_list<HandlerSlot> slots, REFCLSID ours) {
    std::wstring ignored;
    for (const HandlerSlot& slot : slots) {
        // Any existing backup value of any slot stops the whole save, so backups from the first
        // association are never replaced.
        if (SUCCEEDED(ReadString(HKEY_CLASSES_ROOT, extension, slot.backupValue, &ignored))) return S_OK;
    }
    for (const HandlerSlot& slot : slots) {
        std::wstring before;
        if (FAILED(ReadString(HKEY_CLASSES_ROOT, HandlerKeyPath(extension, slot), nullptr, &before))) continue;
        // A handler key without a readable default value keeps nothing, and neither does one
        // already naming ours.
        if (NamesClass(before, ours)) continue;
        if (HRESULT hr = WriteString(HKEY_CLASSES_ROOT, extension, slot.backupValue, before); FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT RestoreHandlerBackups(const std::wstring& extension, std::initializer_list<HandlerSlot> slots, REFCLSID ours) {
    HRESULT result = S_OK;
    auto note = [&](HRESULT hr) {
        // Not-found failures are ignored and only the first other failure is kept, while the
        // remaining slots are still restored.
        if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) && SUCCEEDED(result)) result = hr;
    };
    for (const HandlerSlot& slot : slots) {
        std::wstring backup;
        const bool kept = SUCCEEDED(ReadString(HKEY_CLASSES_ROOT, extension, slot.backupValue, &backup));
        // An empty backup, or one naming ours, deletes the handler key instead of writing it back.
        if (kept && !backup.empty() && !NamesClass(backup, ours)) {
            note(WriteString(HKEY_CLASSES_ROOT, HandlerKeyPath(extension, slot), nullptr, backup));
        } else {
            note(DeleteTree(HKEY_CLASSES_ROOT, HandlerKeyPath(extension, slot)));
        }
        // The backup value is removed only when it was read.
        if (kept) note(DeleteValue(HKEY_CLASSES_ROOT, extension, slot.backupValue));
    }
    return result;
}

}  // namespace peekora::keys
