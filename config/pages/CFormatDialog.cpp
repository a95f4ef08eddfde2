// The format pages' common part.
#include "CFormatDialog.h"

#include <QString>
#include <string>

#include "engine/Identifiers.h"
#include "pages/PlaceholderControls.h"
#include "platform/com.h"
#include "platform/registry.h"

namespace peekora::conf {

CFormatDialog::CFormatDialog(int templateId, const CLSID& handler, QWidget* parent)
    : CToolTipDialog(templateId, parent), handler_(handler) {}

int CFormatDialog::AssociatedCount() const {
    return CountAssociatedExtensions(handler_);
}

void CFormatDialog::OnInitDialog() {
    DisableInputControls(*this);
}

int CountAssociatedExtensions(const CLSID& handler) {
    const std::wstring wanted = peekora::GuidToString(handler);
    HKEY classes = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &classes) != ERROR_SUCCESS) return 0;
    int count = 0;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD chars = 256;
        const LONG result = RegEnumKeyExW(classes, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_MORE_DATA) continue;
        if (result != ERROR_SUCCESS) break;
        if (name[0] != L'.') continue;
        const std::wstring handlerKey = std::wstring(name) + L"\\ShellEx\\" + peekora::kThumbnailProviderKey;
        const auto value = peekora::ReadRegistryString(HKEY_CLASSES_ROOT, handlerKey, nullptr);
        if (value && QString::fromStdWString(*value).compare(QString::fromStdWString(wanted), Qt::CaseInsensitive) == 0)
            ++count;
    }
    RegCloseKey(classes);
    return count;
}

}  // namespace peekora::conf
