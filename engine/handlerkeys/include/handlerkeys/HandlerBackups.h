// The shell's handler keys of an extension or ProgID ("%s\ShellEx\{interface}") and the one rule
// for the handlers they held before ours: kept once, in "IThumbnailProvider.bak" and
// "IExtractImage.bak" values of the extension's key, and put back when ours goes. The handlers'
// self-registration, peekora-regsvr and the configuration tool all use it.
#pragma once

#include <initializer_list>
#include <string>

#include "engine/Identifiers.h"
#include "platform/wintypes.h"

namespace peekora::keys {

// One handler key and the value of the extension's key that keeps what it held before.
struct HandlerSlot {
    const wchar_t* interfaceKey;  // kThumbnailProviderKey or kExtractImageKey
    const wchar_t* backupValue;   // kThumbnailProviderBackupValue or kExtractImageBackupValue
};
inline constexpr HandlerSlot kThumbnailProviderSlot = {kThumbnailProviderKey, kThumbnailProviderBackupValue};
inline constexpr HandlerSlot kExtractImageSlot = {kExtractImageKey, kExtractImageBackupValue};

// "%s\ShellEx\{interface}" for an extension or a ProgID.
std::wstring HandlerKeyPath(const std::wstring& owner, const HandlerSlot& slot);

// Before the first association of `extension` (none of the slots' backup values exists yet):
// each slot's handler, as its key's default value reads, is kept in the slot's backup value, an
// empty one too; a key that does not exist or already names `ours` keeps nothing. A backup that
// exists is never overwritten, so the backups describe the state before the first association.
// S_OK, or the first failed write.
HRESULT SaveHandlerBackups(const std::wstring& extension, std::initializer_list<HandlerSlot> slots, REFCLSID ours);

// Puts back what the slots' backups kept: a backup that names a handler (not `ours`) becomes the
// key's default value again; without one the handler key is deleted. The backup values go.
// S_OK, or the first failure.
HRESULT RestoreHandlerBackups(const std::wstring& extension, std::initializer_list<HandlerSlot> slots, REFCLSID ours);

// True when `text` is a class identifier equal to `classId` (any letter case).
bool NamesClass(const std::wstring& text, REFCLSID classId);

}  // namespace peekora::keys
