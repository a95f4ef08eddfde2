// A shell item of the file system: a path that existed when the item was made.
#pragma once

#include <span>
#include <string>

#include "platform/comobject.h"
#include "platform/shell.h"

namespace peekora::shell {

// "\\" and "/" separate a path's names, in platform paths as in native ones.
bool IsSeparator(wchar_t c);
// Where the last name of a path starts: after the last separator that is not at its end; 0 when
// the path has no separator.
size_t NameStart(const std::wstring& path);

class ShellItem final : public ComObject<ShellItem, IShellItem> {
public:
    // S_OK with a new item (one reference) when `path` names an existing file or folder.
    static HRESULT Create(const std::wstring& path, ShellItem** item);

    static std::span<const InterfaceEntry<ShellItem>> Interfaces();

    HRESULT BindToHandler(IBindCtx* bc, REFGUID handler, REFIID riid, void** ppv) override;
    HRESULT GetParent(IShellItem** parent) override;
    HRESULT GetDisplayName(SIGDN form, LPWSTR* name) override;
    HRESULT GetAttributes(SFGAOF mask, SFGAOF* attributes) override;
    HRESULT Compare(IShellItem* other, SICHINTF hint, int* order) override;

private:
    explicit ShellItem(std::wstring path) : path_(std::move(path)) {}
    ~ShellItem() override = default;

    std::wstring path_;
};

}  // namespace peekora::shell
