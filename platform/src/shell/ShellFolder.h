// A file-system folder of the shell, reached through SHBindToParent: it hands out the image
// extractors of its items.
#pragma once

#include <span>
#include <string>

#include "platform/comobject.h"
#include "platform/shell.h"

namespace peekora::shell {

class ShellFolder final : public ComObject<ShellFolder, IShellFolder> {
public:
    // `folder` is the folder's path ending in its separator, as an identifier list holds it.
    explicit ShellFolder(std::wstring folder) : folder_(std::move(folder)) {}

    static std::span<const InterfaceEntry<ShellFolder>> Interfaces();

    HRESULT GetUIObjectOf(HWND owner, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid, UINT* reserved,
                          void** ppv) override;

private:
    ~ShellFolder() override = default;

    std::wstring folder_;
};

}  // namespace peekora::shell
