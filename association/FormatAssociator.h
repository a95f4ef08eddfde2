// Associating a family's handler with file extensions and undoing it: the handler keys the shell
// reads, the handlers they held before (kept once, put back on removal), the handlers of the
// extension's ProgID (moved out of the way), the system's own defaults, and the family's
// user-defined list and folder-scan choice in the tool's key. Every decision is taken from what
// the registry holds at that moment. Each operation goes on after a failed step, as far as it
// can, and reports the first failure; the whole-family operations name the extensions that failed.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "FormatFamily.h"
#include "SystemVersion.h"

namespace peekora::conf {

class FormatAssociator {
public:
    explicit FormatAssociator(const FormatFamily& family, SystemVersion version = SystemVersion::Current())
        : family_(family), version_(version) {}

    const FormatFamily& Family() const { return family_; }

    // The extension's primary handler key (the extract-image key before Vista, else the
    // thumbnail-provider key) names this family's handler.
    bool IsAssociated(const std::wstring& extension) const;
    // E_INVALIDARG for an extension that may not name a key; nothing is written then.
    HRESULT Associate(const std::wstring& extension);
    HRESULT Unassociate(const std::wstring& extension, bool restoreProgIdHandlers);

    // The user-defined list as stored (invalid entries dropped), and storing it: joined by ";",
    // written to the 32-bit twin of the tool's key first (its failure ignored), then the native key.
    std::vector<std::wstring> ReadUserDefinedList() const;
    HRESULT WriteUserDefinedList(const std::vector<std::wstring>& extensions);
    HRESULT WriteRecursiveScan(bool recursive);
    bool ReadRecursiveScan() const;

    // Associates each enabled entry; the extensions that failed.
    std::vector<std::wstring> RegisterAll(std::span<const FormatEntry> entries);
    // Unassociates every entry and every extension of the stored user-defined list.
    std::vector<std::wstring> UnregisterAll(std::span<const FormatEntry> entries, bool restoreProgIdHandlers);
    // Stores `current` as the user-defined list, associates its extensions and unassociates those
    // of the former list that it no longer holds (compared without regard to case).
    std::vector<std::wstring> ApplyUserDefinedList(const std::vector<std::wstring>& current);

    enum class RestoreResult { kDone, kUnknownVersion };
    // Removes the family's associations, then writes the system's own handler values for the
    // entries (nothing on an unknown version). The extensions whose writes failed go to `failed`.
    RestoreResult RestoreSystemDefaults(std::span<const FormatEntry> entries, std::vector<std::wstring>* failed);

    // Tells the shell that associations changed.
    static void NotifyAssociationsChanged();

private:
    HRESULT MoveProgIdHandlersAway(const std::wstring& extension);
    HRESULT RestoreProgIdHandlers(const std::wstring& extension);

    const FormatFamily& family_;
    SystemVersion version_;
};

}  // namespace peekora::conf
