// The registry calls: handle checks and argument rules as the platform has them, over the store.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/fileapi.h"
#include "platform/registry.h"
#include "platform/unique.h"
#include "registry/KeyHandle.h"
#include "registry/RegistryStore.h"
#include "registry/ValueCodec.h"

using peekora::registry::KeyPath;
using peekora::registry::KeyRef;
using peekora::registry::RegistryStore;
using peekora::registry::StoredValue;

namespace {

std::mutex gHandlesMutex;
std::unordered_set<HKEY> gHandles;

// Runs a call body; no exception leaves a registry call.
template <typename Body>
LONG Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_INVALID_PARAMETER;
    }
}

// The key a handle names: a predefined root (a temporary reference) or an open handle.
LONG Lookup(HKEY key, KeyRef* scratch, KeyRef** ref) {
    const auto value = reinterpret_cast<uintptr_t>(key);
    if (value == reinterpret_cast<uintptr_t>(HKEY_LOCAL_MACHINE) ||
        value == reinterpret_cast<uintptr_t>(HKEY_CURRENT_USER)) {
        scratch->rootId =
            key == HKEY_LOCAL_MACHINE ? peekora::registry::kMachineRootId : peekora::registry::kUserRootId;
        scratch->path.clear();
        scratch->id = scratch->rootId;
        scratch->pseudo = true;
        *ref = scratch;
        return ERROR_SUCCESS;
    }
    if (key == HKEY_CLASSES_ROOT) {
        scratch->rootId = peekora::registry::kMachineRootId;
        scratch->path = {L"Software", L"Classes"};
        scratch->id = -1;
        scratch->pseudo = true;
        scratch->classes = true;
        *ref = scratch;
        return ERROR_SUCCESS;
    }
    std::lock_guard lock(gHandlesMutex);
    if (!key || gHandles.count(key) == 0 || key->magic != HKEY__::kMagic) return ERROR_INVALID_HANDLE;
    *ref = &key->ref;
    return ERROR_SUCCESS;
}

// The row id of a reference, found again by its path after the database was reopened.
LONG Resolve(RegistryStore::Session& session, KeyRef& ref, int64_t* id) {
    if (ref.pseudo && ref.path.empty()) {
        *id = ref.rootId;
        return ERROR_SUCCESS;
    }
    if (ref.id >= 0 && ref.generation == session->Generation()) {
        *id = ref.id;
        return ERROR_SUCCESS;
    }
    int64_t found = 0;
    LONG rc = session->Walk(ref.rootId, ref.path, 0, &found);
    if (rc == ERROR_FILE_NOT_FOUND && !ref.pseudo) rc = ERROR_KEY_DELETED;
    if (rc != ERROR_SUCCESS) return rc;
    ref.id = found;
    ref.generation = session->Generation();
    *id = found;
    return ERROR_SUCCESS;
}

// Turns "not found" on an open handle into ERROR_KEY_DELETED when the key itself has gone.
LONG MissingOrDeleted(RegistryStore::Session& session, const KeyRef& ref, int64_t id, LONG missing) {
    if (ref.pseudo) return missing;
    bool exists = true;
    if (LONG rc = session->KeyExists(id, &exists); rc != ERROR_SUCCESS) return rc;
    return exists ? missing : ERROR_KEY_DELETED;
}

bool IsPrefix(const KeyPath& prefix, const KeyPath& path) {
    if (prefix.size() > path.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (!peekora::registry::SameName(prefix[i], path[i])) return false;
    }
    return true;
}

RegistryStore& StoreOf(const KeyRef& ref) {
    return ref.system ? RegistryStore::System() : RegistryStore::Instance();
}

// The path of `subKey` below `parent`, in the view of the request; tells the view in `view32`.
KeyPath ChildPath(const KeyRef& parent, LPCWSTR subKey, REGSAM sam, bool* view32) {
    *view32 = (sam & KEY_WOW64_32KEY) != 0 || (parent.view32 && (sam & KEY_WOW64_64KEY) == 0);
    KeyPath full = parent.path;
    for (auto& name : peekora::registry::SplitKeyPath(subKey)) full.push_back(std::move(name));
    return peekora::registry::MapView(parent.rootId, std::move(full), *view32);
}

// Opens (or creates) `subKey` below `parent` in the user's store, where every write goes.
LONG OpenChildToWrite(RegistryStore::Session& session, KeyRef& parent, LPCWSTR subKey, REGSAM sam, bool create,
                      KeyRef* child, bool* created) {
    bool view32 = false;
    KeyPath mapped = ChildPath(parent, subKey, sam, &view32);

    // Walk on from an open parent of this store when the mapping kept its path; otherwise from
    // the root (the classes root among them, whose own key may not exist yet).
    int64_t from = parent.rootId;
    size_t start = 0;
    const bool fromParent = !parent.pseudo && !parent.system && IsPrefix(parent.path, mapped);
    if (fromParent) {
        if (LONG rc = Resolve(session, parent, &from); rc != ERROR_SUCCESS) return rc;
        start = parent.path.size();
    }
    int64_t id = 0;
    bool made = false;
    LONG rc = create ? session->CreatePath(from, mapped, start, &id, &made) : session->Walk(from, mapped, start, &id);
    if (rc == ERROR_FILE_NOT_FOUND && fromParent) rc = MissingOrDeleted(session, parent, from, rc);
    if (rc != ERROR_SUCCESS) return rc;
    *child = KeyRef{parent.rootId, std::move(mapped), id, session->Generation(), view32, false, false, parent.classes};
    if (created) *created = made;
    return ERROR_SUCCESS;
}

// Finds `subKey` below `parent` for reading: in the user's store first, then in the
// installation's machine-wide store; below the classes root, in the user's classes
// (HKCU\Software\Classes) before the machine's. The first store that has the key answers for it.
LONG OpenChildToRead(KeyRef& parent, LPCWSTR subKey, REGSAM sam, KeyRef* child) {
    bool view32 = false;
    KeyPath mapped = ChildPath(parent, subKey, sam, &view32);
    std::vector<int64_t> roots;
    if (parent.classes) roots.push_back(peekora::registry::kUserRootId);
    if (!parent.classes || parent.rootId != peekora::registry::kUserRootId) roots.push_back(parent.rootId);
    if (parent.classes && parent.rootId == peekora::registry::kUserRootId) roots.push_back(peekora::registry::kMachineRootId);
    for (RegistryStore* store : {&RegistryStore::Instance(), &RegistryStore::System()}) {
        const bool system = store == &RegistryStore::System();
        auto session = store->Open();
        if (session.Status() != ERROR_SUCCESS) {
            // The user's registry answers for itself; a missing machine-wide one is empty.
            if (!system) return session.Status();
            continue;
        }
        for (int64_t root : roots) {
            int64_t id = 0;
            const LONG rc = session->Walk(root, mapped, 0, &id);
            if (rc == ERROR_FILE_NOT_FOUND) continue;
            if (rc != ERROR_SUCCESS) {
                if (system) break;
                return rc;
            }
            *child = KeyRef{root, mapped, id, session->Generation(), view32, false, system, parent.classes};
            return ERROR_SUCCESS;
        }
    }
    if (parent.pseudo) return ERROR_FILE_NOT_FOUND;
    // Not found anywhere: the parent itself may have gone.
    auto session = StoreOf(parent).Open();
    if (session.Status() != ERROR_SUCCESS) return session.Status();
    int64_t id = 0;
    const LONG rc = Resolve(session, parent, &id);
    return rc == ERROR_SUCCESS ? MissingOrDeleted(session, parent, id, ERROR_FILE_NOT_FOUND) : rc;
}

HKEY NewHandle(KeyRef&& ref) {
    auto* handle = new HKEY__;
    handle->ref = std::move(ref);
    std::lock_guard lock(gHandlesMutex);
    gHandles.insert(handle);
    return handle;
}

LONG OpenOrCreate(HKEY key, LPCWSTR subKey, REGSAM sam, bool create, PHKEY result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyRef scratch;
    KeyRef* parent = nullptr;
    if (LONG rc = Lookup(key, &scratch, &parent); rc != ERROR_SUCCESS) return rc;
    const bool empty = !subKey || !*subKey;
    // A predefined root opened with no subkey answers with itself, as the platform does.
    if (empty && parent->pseudo && !create) {
        *result = key;
        return ERROR_SUCCESS;
    }
    KeyRef child;
    bool created = false;
    if (create) {
        auto session = RegistryStore::Instance().OpenForWrite();
        if (session.Status() != ERROR_SUCCESS) return session.Status();
        if (LONG rc = OpenChildToWrite(session, *parent, subKey, sam, true, &child, &created); rc != ERROR_SUCCESS) {
            return rc;
        }
    } else if (LONG rc = OpenChildToRead(*parent, subKey, sam, &child); rc != ERROR_SUCCESS) {
        return rc;
    }
    *result = NewHandle(std::move(child));
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// Copies `text` with its terminator into a caller buffer counted in characters.
LONG CopyName(const std::wstring& text, LPWSTR buffer, DWORD* chars) {
    if (text.size() + 1 > *chars) return ERROR_MORE_DATA;
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    *chars = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

// Hands out value data: size only, a short buffer (ERROR_MORE_DATA, needed size), or the bytes.
LONG CopyData(const std::string& bytes, BYTE* data, DWORD* dataSize) {
    if (!dataSize) return ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(bytes.size());
    if (data) {
        if (*dataSize < needed) {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        if (needed) std::memcpy(data, bytes.data(), needed);
    }
    *dataSize = needed;
    return ERROR_SUCCESS;
}

std::wstring ValueName(LPCWSTR name) {
    return name ? std::wstring(name) : std::wstring();
}

// Runs body(session, ref, id) on the stored key behind a handle: the handle is looked up, a
// session opened for `access` and the key's row resolved first, and the first failure is the answer.
// A key of the machine-wide store is read from there; a write to it goes to the same key in the
// user's store, made there first, and the handle follows it.
template <typename Body>
LONG OnStoredKeyFor(RegistryStore::Access access, HKEY key, Body&& body) {
    KeyRef scratch;
    KeyRef* ref = nullptr;
    if (LONG rc = Lookup(key, &scratch, &ref); rc != ERROR_SUCCESS) return rc;
    const bool write = access == RegistryStore::Access::kWrite;
    auto session = write ? RegistryStore::Instance().OpenForWrite() : StoreOf(*ref).Open();
    if (session.Status() != ERROR_SUCCESS) return session.Status();
    int64_t id = 0;
    if (write && ref->system) {
        bool created = false;
        if (LONG rc = session->CreatePath(ref->rootId, ref->path, 0, &id, &created); rc != ERROR_SUCCESS) return rc;
        ref->system = false;
        ref->id = id;
        ref->generation = session->Generation();
    } else if (LONG rc = Resolve(session, *ref, &id); rc != ERROR_SUCCESS) {
        return rc;
    }
    return body(session, *ref, id);
}

// The value `name` of the key at `ref`'s place in the machine-wide store.
LONG SystemValue(const KeyRef& ref, const std::wstring& name, StoredValue* value) {
    auto session = RegistryStore::System().Open();
    if (session.Status() != ERROR_SUCCESS) return ERROR_FILE_NOT_FOUND;
    int64_t id = ref.rootId;
    if (LONG rc = session->Walk(ref.rootId, ref.path, 0, &id); rc != ERROR_SUCCESS) return ERROR_FILE_NOT_FOUND;
    return session->GetValue(id, name, value) == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// A key to delete that only the machine-wide store holds cannot be deleted by this user.
LONG MachineWideOnly(const KeyRef& parent, LPCWSTR subKey, LONG missing) {
    if (missing != ERROR_FILE_NOT_FOUND) return missing;
    bool view32 = false;
    const KeyPath path = ChildPath(parent, subKey, 0, &view32);
    auto session = RegistryStore::System().Open();
    int64_t id = 0;
    if (session.Status() == ERROR_SUCCESS && session->Walk(parent.rootId, path, 0, &id) == ERROR_SUCCESS) {
        return ERROR_ACCESS_DENIED;
    }
    return missing;
}

template <typename Body>
LONG OnStoredKey(HKEY key, Body&& body) {
    return OnStoredKeyFor(RegistryStore::Access::kRead, key, std::forward<Body>(body));
}

template <typename Body>
LONG OnStoredKeyToWrite(HKEY key, Body&& body) {
    return OnStoredKeyFor(RegistryStore::Access::kWrite, key, std::forward<Body>(body));
}

}  // namespace

extern "C" {

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM sam, SECURITY_ATTRIBUTES*, PHKEY result,
                     DWORD* disposition) {
    return Guarded([&] { return OpenOrCreate(key, subKey, sam, true, result, disposition); });
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM sam, PHKEY result) {
    return Guarded([&] { return OpenOrCreate(key, subKey, sam, false, result, nullptr); });
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) {
    return Guarded([&]() -> LONG {
        if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
        return OnStoredKey(key, [&](RegistryStore::Session& session, KeyRef& ref, int64_t id) -> LONG {
            StoredValue value;
            LONG rc = session->GetValue(id, ValueName(valueName), &value);
            if (rc == ERROR_FILE_NOT_FOUND) rc = MissingOrDeleted(session, ref, id, rc);
            // A value the user's key lacks is read from the same key of the machine-wide store,
            // unless the user deleted it there.
            if (rc == ERROR_FILE_NOT_FOUND && !ref.system) rc = SystemValue(ref, ValueName(valueName), &value);
            if (rc == ERROR_SUCCESS && value.type == peekora::registry::kDeletedValueType) rc = ERROR_FILE_NOT_FOUND;
            if (rc != ERROR_SUCCESS) return rc;
            if (type) *type = value.type;
            return CopyData(peekora::registry::DecodeValue(value.type, value.data), data, dataSize);
        });
    });
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    return Guarded([&]() -> LONG {
        if (type == peekora::registry::kDeletedValueType) return ERROR_INVALID_PARAMETER;
        std::string stored;
        if (LONG rc = peekora::registry::EncodeValue(type, data, dataSize, &stored); rc != ERROR_SUCCESS) return rc;
        return OnStoredKeyToWrite(key, [&](RegistryStore::Session& session, KeyRef&, int64_t id) -> LONG {
            return session->SetValue(id, ValueName(valueName), type, stored);
        });
    });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    return Guarded([&]() -> LONG {
        return OnStoredKeyToWrite(key, [&](RegistryStore::Session& session, KeyRef& ref, int64_t id) -> LONG {
            const std::wstring name = ValueName(valueName);
            StoredValue own;
            if (session->GetValue(id, name, &own) == ERROR_SUCCESS && own.type == peekora::registry::kDeletedValueType) {
                return ERROR_FILE_NOT_FOUND;
            }
            // The store answers a key that refuses writes before it looks for the value.
            const LONG rc = session->DeleteValue(id, name);
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return rc;
            // The machine-wide store cannot be written: the user's key keeps a mark that hides
            // the machine's value from this user's reads.
            StoredValue machine;
            if (SystemValue(ref, name, &machine) == ERROR_SUCCESS) {
                return session->SetValue(id, name, peekora::registry::kDeletedValueType, std::string());
            }
            return rc;
        });
    });
}

LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    return Guarded([&]() -> LONG {
        KeyRef scratch;
        KeyRef* ref = nullptr;
        if (LONG rc = Lookup(key, &scratch, &ref); rc != ERROR_SUCCESS) return rc;
        auto session = RegistryStore::Instance().OpenForWrite();
        if (session.Status() != ERROR_SUCCESS) return session.Status();
        if (!subKey || !*subKey) {
            int64_t id = 0;
            if (LONG rc = Resolve(session, *ref, &id); rc != ERROR_SUCCESS) return rc;
            return session->DeleteTree(id, false);
        }
        KeyRef child;
        if (LONG rc = OpenChildToWrite(session, *ref, subKey, 0, false, &child, nullptr); rc != ERROR_SUCCESS) {
            return MachineWideOnly(*ref, subKey, rc);
        }
        if (child.path.empty()) return ERROR_ACCESS_DENIED;
        return session->DeleteTree(child.id, true);
    });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    return Guarded([&]() -> LONG {
        if (!subKey) return ERROR_INVALID_PARAMETER;
        KeyRef scratch;
        KeyRef* ref = nullptr;
        if (LONG rc = Lookup(key, &scratch, &ref); rc != ERROR_SUCCESS) return rc;
        // The roots, HKEY_CLASSES_ROOT among them, cannot be deleted.
        if (ref->pseudo && peekora::registry::SplitKeyPath(subKey).empty()) return ERROR_ACCESS_DENIED;
        auto session = RegistryStore::Instance().OpenForWrite();
        if (session.Status() != ERROR_SUCCESS) return session.Status();
        KeyRef child;
        if (LONG rc = OpenChildToWrite(session, *ref, subKey, 0, false, &child, nullptr); rc != ERROR_SUCCESS) {
            return MachineWideOnly(*ref, subKey, rc);
        }
        if (child.path.empty()) return ERROR_ACCESS_DENIED;
        return session->DeleteTree(child.id, true, true);
    });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameChars, DWORD* reserved, LPWSTR keyClass,
                   DWORD* classChars, FILETIME* lastWrite) {
    return Guarded([&]() -> LONG {
        if (!name || !nameChars || reserved) return ERROR_INVALID_PARAMETER;
        return OnStoredKey(key, [&](RegistryStore::Session& session, KeyRef& ref, int64_t id) -> LONG {
            std::wstring childName;
            int64_t written = 0;
            LONG rc = session->EnumChild(id, index, &childName, &written);
            if (rc == ERROR_NO_MORE_ITEMS) return MissingOrDeleted(session, ref, id, rc);
            if (rc != ERROR_SUCCESS) return rc;
            if (LONG copied = CopyName(childName, name, nameChars); copied != ERROR_SUCCESS) return copied;
            // Keys have no class here.
            if (keyClass && classChars && *classChars > 0) keyClass[0] = L'\0';
            if (classChars) *classChars = 0;
            if (lastWrite) *lastWrite = peekora::Int64ToFileTime(written);
            return ERROR_SUCCESS;
        });
    });
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameChars, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataSize) {
    return Guarded([&]() -> LONG {
        if (!name || !nameChars || reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
        return OnStoredKey(key, [&](RegistryStore::Session& session, KeyRef& ref, int64_t id) -> LONG {
            StoredValue value;
            LONG rc = session->EnumValue(id, index, &value);
            if (rc == ERROR_NO_MORE_ITEMS) return MissingOrDeleted(session, ref, id, rc);
            if (rc != ERROR_SUCCESS) return rc;
            if (LONG copied = CopyName(value.name, name, nameChars); copied != ERROR_SUCCESS) return copied;
            if (type) *type = value.type;
            return CopyData(peekora::registry::DecodeValue(value.type, value.data), data, dataSize);
        });
    });
}

}  // extern "C"

LONG peekora::SetKeyWritesRefused(HKEY root, LPCWSTR subKey, bool refused) {
    return Guarded([&]() -> LONG {
        UniqueHKey key;
        if (LONG rc = RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                      key.Put(), nullptr);
            rc != ERROR_SUCCESS) {
            return rc;
        }
        return OnStoredKeyToWrite(key.Get(), [&](RegistryStore::Session& session, KeyRef&, int64_t id) -> LONG {
            return session->SetWritesRefused(id, refused);
        });
    });
}

void peekora::UsePrivateRegistry() {
    RegistryStore::Instance().MakePrivate();
}

extern "C" {

LONG RegCloseKey(HKEY key) {
    const auto value = reinterpret_cast<uintptr_t>(key);
    if (value == reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT) ||
        value == reinterpret_cast<uintptr_t>(HKEY_CURRENT_USER) ||
        value == reinterpret_cast<uintptr_t>(HKEY_LOCAL_MACHINE)) {
        return ERROR_SUCCESS;
    }
    {
        std::lock_guard lock(gHandlesMutex);
        if (!key || gHandles.erase(key) == 0) return ERROR_INVALID_HANDLE;
    }
    key->magic = 0;
    delete key;
    return ERROR_SUCCESS;
}

}  // extern "C"
