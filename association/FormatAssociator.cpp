// The association engine's operations over the classes root and the tool's key.
#include "FormatAssociator.h"

#include "DesktopSync.h"

#include "ExtensionRules.h"
#include "engine/Identifiers.h"
#include "handlerkeys/HandlerBackups.h"
#include "handlerkeys/RegistryHelpers.h"
#include "platform/com.h"
#include "platform/shell.h"

namespace peekora::conf {
namespace {

using keys::HandlerKeyPath;
using keys::kExtractImageSlot;
using keys::kThumbnailProviderSlot;

// Per-user key where the shell keeps each extension's chosen ProgID. MoveProgIdHandlersAway
// appends the extension and "\UserChoice" to it, so ".mkv" gives "...\FileExts\.mkv\UserChoice",
// and reads that key's "ProgId" value.
constexpr const wchar_t* kUserChoiceKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
// Compared with the results of the keys:: calls. FirstFailure ignores it, and
// MoveProgIdHandlersAway uses it to tell an extension with no default value apart from a read that
// failed for another reason.
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// Keeps the first real failure; a key or value that is already gone is no failure.
class FirstFailure {
public:
    // After a failure has been kept, later ones are ignored. Noting S_OK, kNotFound,
    // E_ACCESSDENIED and then E_FAIL leaves E_ACCESSDENIED as the result.
    void Note(HRESULT hr) {
        if (FAILED(hr) && hr != kNotFound && SUCCEEDED(result_)) result_ = hr;
    }
    HRESULT Result() const { return result_; }

private:
    HRESULT result_ = S_OK;
};

// The tool's key as 32-bit programs see it: Software\Wow6432Node\... instead of Software\....
std::wstring TwinKey() {
    // Replaces the first eight characters, so the result is the 32-bit twin only when
    // kConfigurationKey begins with "Software". For example, "Software\A\B" becomes
    // "Software\Wow6432Node\A\B".
    return std::wstring(kConfigurationKey).replace(0, std::wstring_view(L"Software").size(), L"Software\\Wow6432Node");
}

// Writes a value of the tool's key: the 32-bit twin first (its failure ignored), then the native
// key, whose result counts.
template <typename Write>
HRESULT WriteToolValue(Write&& write) {
    (void)write(TwinKey());
    // Only this native write decides the result; a failed twin write can leave the two views
    // different.
    return write(std::wstring(kConfigurationKey));
}

}  // namespace

bool FormatAssociator::IsAssociated(const std::wstring& extension) const {
    // An extension that may not name a key is reported as not associated, and nothing is read for
    // it.
    if (!IsValidExtension(extension)) return false;
    std::wstring current;
    // Checks the slot the shell reads on this system. Before Vista a thumbnail-provider key naming
    // the handler does not count; from Vista on an extract-image key does not count.
    const auto& slot = version_.PreVista() ? kExtractImageSlot : kThumbnailProviderSlot;
    // A missing key or an unreadable value means not associated; only a readable value that
    // NamesClass matches to the family's handler counts.
    return SUCCEEDED(keys::ReadString(HKEY_CLASSES_ROOT, HandlerKeyPath(extension, slot), nullptr, &current)) &&
           keys::NamesClass(current, family_.handler);
}

HRESULT FormatAssociator::Associate(const std::wstring& extension) {
    if (!IsValidExtension(extension)) return E_INVALIDARG;
    // An existing association returns S_OK at once: no backups are saved again and the ProgID's
    // handlers are not moved a second time.
    if (IsAssociated(extension)) return S_OK;
    FirstFailure failure;
    // Backups are taken before either handler key is written, so they hold what the keys named
    // before this association.
    failure.Note(keys::SaveHandlerBackups(extension, {kExtractImageSlot, kThumbnailProviderSlot}, family_.handler));

    const std::wstring handler = GuidToString(family_.handler);
    // Before Vista only the extract-image key names the handler, and any thumbnail-provider key is
    // removed. From Vista on both keys name it.
    if (version_.PreVista()) {
        failure.Note(keys::WriteString(HKEY_CLASSES_ROOT, HandlerKeyPath(extension, kExtractImageSlot), nullptr, handler));
        failure.Note(keys::DeleteTree(HKEY_CLASSES_ROOT, HandlerKeyPath(extension, kThumbnailProviderSlot)));
    } else {
        failure.Note(
            keys::WriteString(HKEY_CLASSES_ROOT, HandlerKeyPath(extension, kThumbnailProviderSlot), nullptr, handler));
        failure.Note(keys::WriteString(HKEY_CLASSES_ROOT, HandlerKeyPath(extension, kExtractImageSlot), nullptr, handler));
    }
    // Runs even when earlier steps failed; its own failure is noted like the others.
    failure.Note(MoveProgIdHandlersAway(extension));
    return failure.Result();
}

// The extension's ProgID may name handlers of its own, which the shell would prefer: they are
// kept in the ProgID's backup values and removed. An extension without a ProgID takes the one
// the user chose for it.
HRESULT FormatAssociator::MoveProgIdHandlersAway(const std::wstring& extension) {
    std::wstring progId;
    const HRESULT read = keys::ReadString(HKEY_CLASSES_ROOT, extension, nullptr, &progId);
    // Only a missing default value leads here. Any other read failure falls through to the S_OK
    // below.
    if (read == kNotFound) {
        std::wstring chosen;
        // Without a readable user choice that is a valid ProgID there is nothing to adopt, and
        // nothing is written.
        if (FAILED(keys::ReadString(HKEY_CURRENT_USER, kUserChoiceKey + extension + L"\\UserChoice", L"ProgId", &chosen)) ||
            !IsValidProgId(chosen)) {
            return S_OK;
        }
        // Makes the chosen ProgID the extension's default value. Its handlers are not moved in
        // this call; a later Associate reads this ProgID and moves them.
        return keys::WriteString(HKEY_CLASSES_ROOT, extension, nullptr, chosen);
    }
    // A ProgID that is the extension itself would take our own handler keys for its own.
    if (FAILED(read) || !IsValidProgId(progId) || SameExtension(progId, extension)) return S_OK;
    FirstFailure failure;
    // For each slot whose handler value can be read, the value goes into the ProgID's backup value
    // for that slot before the key is deleted. RestoreProgIdHandlers puts it back from there.
    // Slots without a readable value are skipped.
    for (const auto& slot : {kThumbnailProviderSlot, kExtractImageSlot}) {
        std::wstring handler;
        if (FAILED(keys::ReadString(HKEY_CLASSES_ROOT, HandlerKeyPath(progId, slot), nullptr, &handler))) continue;
        failure.Note(keys::WriteString(HKEY_CLASSES_ROOT, progId, slot.backupValue, handler));
        failure.Note(keys::DeleteTree(HKEY_CLASSES_ROOT, HandlerKeyPath(progId, slot)));
    }
    // Clears away the ProgID's ShellEx key after its slots are deleted; a key that is already gone
    // is no failure.
    failure.Note(keys::DeleteEmptyKey(HKEY_CLASSES_ROOT, progId + L"\\ShellEx"));
    return failure.Result();
}

HRESULT FormatAssociator::Unassociate(const std::wstring& extension, bool restoreProgIdHandlers) {
    if (!IsValidExtension(extension)) return E_INVALIDARG;
    FirstFailure failure;
    // When this family's handler is not named, no backups are touched; only the ProgID step below
    // can run.
    if (IsAssociated(extension)) {
        // Restore failures are kept apart because they count only if the association is really
        // gone. When the handler is still named, the results of the blanking writes are reported
        // instead.
        FirstFailure restore;
        restore.Note(keys::RestoreHandlerBackups(extension, {kExtractImageSlot, kThumbnailProviderSlot}, family_.handler));
        // Keys that existed only because of the association go with it.
        restore.Note(keys::DeleteEmptyKey(HKEY_CLASSES_ROOT, extension + L"\\ShellEx"));
        // Removes the extension key itself once the ShellEx removal has left it empty.
        restore.Note(keys::DeleteEmptyKey(HKEY_CLASSES_ROOT, extension));
        if (IsAssociated(extension)) {
            // Still named: the association lies in the installation's machine-wide registry, which
            // this user cannot change. An empty handler value in the user's own keys, read first,
            // names no handler for this user.
            for (const auto& slot : {kExtractImageSlot, kThumbnailProviderSlot}) {
                std::wstring named;
                const std::wstring key = HandlerKeyPath(extension, slot);
                if (SUCCEEDED(keys::ReadString(HKEY_CLASSES_ROOT, key, nullptr, &named)) &&
                    keys::NamesClass(named, family_.handler)) {
                    // An empty default value is written only to slots that still name the family's
                    // handler.
                    failure.Note(keys::WriteString(HKEY_CLASSES_ROOT, key, nullptr, L""));
                }
            }
        } else {
            failure.Note(restore.Result());
        }
    }
    // Runs whether or not the extension was associated, so a ProgID moved earlier can still get
    // its handlers back.
    if (restoreProgIdHandlers) failure.Note(RestoreProgIdHandlers(extension));
    return failure.Result();
}

HRESULT FormatAssociator::RestoreProgIdHandlers(const std::wstring& extension) {
    std::wstring progId;
    // Uses the same guards as MoveProgIdHandlersAway. An extension without a default value returns
    // S_OK, so a ProgID taken from the user's choice is not found here unless it was written
    // earlier.
    if (FAILED(keys::ReadString(HKEY_CLASSES_ROOT, extension, nullptr, &progId)) || !IsValidProgId(progId) ||
        SameExtension(progId, extension)) {
        return S_OK;
    }
    FirstFailure failure;
    for (const auto& slot : {kThumbnailProviderSlot, kExtractImageSlot}) {
        std::wstring backup;
        // Slots without a backup value are skipped. The handler key is rewritten before the backup
        // value is deleted, so a failed write keeps the backup for a later try.
        if (FAILED(keys::ReadString(HKEY_CLASSES_ROOT, progId, slot.backupValue, &backup))) continue;
        failure.Note(keys::WriteString(HKEY_CLASSES_ROOT, HandlerKeyPath(progId, slot), nullptr, backup));
        failure.Note(keys::DeleteValue(HKEY_CLASSES_ROOT, progId, slot.backupValue));
    }
    return failure.Result();
}

std::vector<std::wstring> FormatAssociator::ReadUserDefinedList() const {
    std::wstring stored;
    std::vector<std::wstring> list;
    // Reads only the native key of HKLM. A missing value or a failed read gives an empty list.
    if (FAILED(keys::ReadString(HKEY_LOCAL_MACHINE, kConfigurationKey, family_.userDefinedListValue, &stored))) {
        return list;
    }
    size_t start = 0;
    // Uses `<=` so the text after the last ";" is also read. ".a;.B;;.A" yields ".a", ".B", "" and
    // ".A". The empty entry fails IsValidExtension, and ".A" matches ".a", so the list is {".a",
    // ".B"}. An empty stored string gives one empty entry, which is dropped.
    while (start <= stored.size()) {
        size_t end = stored.find(L';', start);
        if (end == std::wstring::npos) end = stored.size();
        std::wstring entry = stored.substr(start, end - start);
        // An entry that could name another key is dropped, as is a repeated one.
        if (IsValidExtension(entry) && !ContainsExtension(list, entry)) list.push_back(std::move(entry));
        // Moves past the ";". At the end, `end` equals the size and `start` becomes size + 1,
        // which ends the loop.
        start = end + 1;
    }
    return list;
}

HRESULT FormatAssociator::WriteUserDefinedList(const std::vector<std::wstring>& extensions) {
    // Entries are joined as given, with no validation: {".mkv", ".ts"} gives ".mkv;.ts", and an
    // empty vector stores an empty string.
    std::wstring joined;
    for (const auto& extension : extensions) {
        if (!joined.empty()) joined += L';';
        joined += extension;
    }
    return WriteToolValue([&](const std::wstring& key) {
        return keys::WriteString(HKEY_LOCAL_MACHINE, key, family_.userDefinedListValue, joined);
    });
}

HRESULT FormatAssociator::WriteRecursiveScan(bool recursive) {
    return WriteToolValue([&](const std::wstring& key) {
        // Stored as a DWORD of 1 or 0.
        return keys::WriteDword(HKEY_LOCAL_MACHINE, key, family_.recursiveScanValue, recursive ? 1 : 0);
    });
}

bool FormatAssociator::ReadRecursiveScan() const {
    DWORD value = 0;
    // A missing value or a failed read means false; any nonzero value means true.
    return SUCCEEDED(keys::ReadDword(HKEY_LOCAL_MACHINE, kConfigurationKey, family_.recursiveScanValue, &value)) &&
           value != 0;
}

std::vector<std::wstring> FormatAssociator::RegisterAll(std::span<const FormatEntry> entries) {
    std::vector<std::wstring> failed;
    for (const FormatEntry& entry : entries) {
        // Disabled entries are skipped, not unassociated.
        if (entry.enabled && FAILED(Associate(entry.extension))) failed.push_back(entry.extension);
    }
    return failed;
}

std::vector<std::wstring> FormatAssociator::UnregisterAll(std::span<const FormatEntry> entries,
                                                          bool restoreProgIdHandlers) {
    std::vector<std::wstring> failed;
    for (const FormatEntry& entry : entries) {
        // Entries are unassociated whether or not they are enabled. An extension that is both a
        // built-in entry and on the stored list is unassociated twice and can be named twice in
        // the result.
        if (FAILED(Unassociate(entry.extension, restoreProgIdHandlers))) failed.push_back(entry.extension);
    }
    for (const auto& extension : ReadUserDefinedList()) {
        if (FAILED(Unassociate(extension, restoreProgIdHandlers))) failed.push_back(extension);
    }
    return failed;
}

std::vector<std::wstring> FormatAssociator::ApplyUserDefinedList(const std::vector<std::wstring>& current) {
    std::vector<std::wstring> failed;
    // Read before the new list is written, so it holds the former list.
    std::vector<std::wstring> old = ReadUserDefinedList();
    std::vector<std::wstring> valid;
    for (const auto& extension : current) {
        if (IsValidExtension(extension) && !ContainsExtension(valid, extension)) valid.push_back(extension);
    }
    // A failed write marks every valid extension as failed, but each one is still associated
    // below.
    if (FAILED(WriteUserDefinedList(valid))) failed.insert(failed.end(), valid.begin(), valid.end());
    for (const auto& extension : valid) {
        if (FAILED(Associate(extension)) && !ContainsExtension(failed, extension)) failed.push_back(extension);
        // Whatever is left in `old` was dropped by the user. With old {".a", ".b"} and current
        // {".B", ".c"}, the code stores ".B;.c", associates ".B" and ".c", and unassociates only
        // ".a".
        std::erase_if(old, [&](const std::wstring& entry) { return SameExtension(entry, extension); });
    }
    for (const auto& extension : old) {
        // ProgID handlers are not restored for dropped extensions.
        if (FAILED(Unassociate(extension, false))) failed.push_back(extension);
    }
    return failed;
}

FormatAssociator::RestoreResult FormatAssociator::RestoreSystemDefaults(std::span<const FormatEntry> entries,
                                                                        std::vector<std::wstring>* failed) {
    *failed = UnregisterAll(entries, false);
    // On an unknown version the associations are still removed, but no system values are written
    // and no change is announced.
    if (version_.Unknown()) return RestoreResult::kUnknownVersion;
    const SystemDefaults defaults = SystemDefaultsOf(family_, version_);
    // Exact, case-sensitive comparison, so an entry matches only when its spelling equals the
    // table's.
    const auto in = [](std::span<const wchar_t* const> set, const wchar_t* extension) {
        for (const wchar_t* member : set) {
            if (std::wstring_view(member) == extension) return true;
        }
        return false;
    };
    for (const FormatEntry& entry : entries) {
        const std::wstring extension = entry.extension;
        const std::wstring provider = HandlerKeyPath(extension, kThumbnailProviderSlot);
        const std::wstring extract = HandlerKeyPath(extension, kExtractImageSlot);
        FirstFailure failure;
        // Media extensions get the system's media extractor in both slots. Image-extract
        // extensions get the image extractor in the extract-image slot and lose the provider slot.
        // All others lose both slots.
        if (in(defaults.media, entry.extension)) {
            failure.Note(keys::WriteString(HKEY_CLASSES_ROOT, extract, nullptr, kSystemMediaExtractor));
            failure.Note(keys::WriteString(HKEY_CLASSES_ROOT, provider, nullptr, kSystemMediaExtractor));
        } else if (in(defaults.extractImage, entry.extension)) {
            failure.Note(keys::WriteString(HKEY_CLASSES_ROOT, extract, nullptr, kSystemImageExtractor));
            failure.Note(keys::DeleteTree(HKEY_CLASSES_ROOT, provider));
        } else {
            failure.Note(keys::DeleteTree(HKEY_CLASSES_ROOT, extract));
            failure.Note(keys::DeleteTree(HKEY_CLASSES_ROOT, provider));
        }
        // An extension that already failed during unregistration is not listed twice.
        if (FAILED(failure.Result()) && !ContainsExtension(*failed, extension)) failed->push_back(extension);
    }
    // Announced once, after every entry, even when some writes failed.
    NotifyAssociationsChanged();
    return RestoreResult::kDone;
}

void FormatAssociator::NotifyAssociationsChanged() {
    // The desktop's thumbnail services read the user's thumbnailer entries, not the registry.
    RequestDesktopSync();
    // SHCNE_ASSOCCHANGED takes no items, so both item pointers are null.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace peekora::conf
