// The Advanced page: how the shell decorates thumbnails of each perceived type (a border style and
// the small file-type icon, with a preview of each choice), a repair of the perceived type of the
// associated extensions, and the handlers' debug output.
#pragma once

#include <QImage>
#include <stdexcept>
#include <string>
#include <vector>

#include "FormatFamily.h"
#include "IRegSerializable.h"
#include "SystemVersion.h"
#include "dialogs/CToolTipDialog.h"
#include "resources/Resource.h"

namespace peekora::conf {

// Raised by the Advanced page's Save when the debug value did not reach both registry views.
class AdvancedWriteFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CTabAdvanced : public CToolTipDialog, public IRegSerializable {
    Q_OBJECT
public:
    static constexpr int kTemplate = resource::advanced::kTemplate;
    enum BorderStyle { kDisabled = 0, kDropShadow = 1, kPhotoFrame = 2, kVideoReel = 3 };

    explicit CTabAdvanced(QWidget* parent = nullptr, SystemVersion version = SystemVersion::Current());

    // Shows the shell's border style and type-icon choice of each perceived type and the debug switch.
    void Load(void* context) override;
    // Clears per-extension border styles of the associated extensions, writes each type's changed
    // choices (telling the shell only when something changed) and the debug switch to both views.
    void Save(void* context) override;
    // Save, then the success box, or the error box.
    void Apply();
    // Gives every associated extension of a family its perceived type ("audio", "image", "video").
    void FixThumbnailTypes();

    // The preview picture number for a border style (-1: no selection) and the icon choice.
    static int PreviewNumber(int style, bool typeIcon, const SystemVersion& version);
    // The 48 × 48 preview of picture `number` (one of the resource::image::k...Preview numbers, or
    // the number after one, with the type icon), drawn.
    static QImage DrawPreview(int number);

protected:
    void OnInitDialog() override;
    QString ToolTipTitle(int controlId) const override;

private:
    struct Type {
        const wchar_t* word;  // perceived type: "audio", "image", "video"
        int list, enable, preview;
        const FormatFamily& (*family)();
    };
    static const Type kTypes[3];
    void UpdatePreview(const Type& type);

    SystemVersion version_;
};

}  // namespace peekora::conf
