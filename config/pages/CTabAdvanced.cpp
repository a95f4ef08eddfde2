// The Advanced page.
#include "CTabAdvanced.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <optional>

#include "ExtensionRules.h"
#include "FormatAssociator.h"
#include "FormatExtensions.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/PluralRules.h"
#include "dialogs/RegistryValues.h"
#include "dialogs/Resources.h"
#include "engine/Identifiers.h"
#include "handlerkeys/RegistryHelpers.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/unique.h"
#include "resources/Resource.h"

namespace peekora::conf {
namespace {

using namespace resource::advanced;
using namespace resource::text;
using namespace resource::image;

// Manages the Advanced page: for each of the audio, image and video perceived types it keeps a
// border style ("Treatment") and a type-icon switch ("TypeOverlay") under the classes root's
// SystemFileAssociations key, plus the engine's Debug setting. Load fills each type's combo box
// and check box from the registry, and every change to them redraws that type's 48-pixel preview,
// whose number PreviewNumber derives and DrawPreview paints. Save first deletes per-extension
// Treatment values, then writes only values that differ from what the registry holds, and notifies
// the shell only after a successful write. Apply wraps Save with a success or error box, and
// FixThumbnailTypes sets each family extension's PerceivedType to its type's word.
const wchar_t* const kTreatment = L"Treatment";
// Only the presence of this value matters: Load unchecks the type-icon box when it exists, and
// Save creates it as an empty string.
const wchar_t* const kTypeOverlay = L"TypeOverlay";

// For example "video" gives SystemFileAssociations\video; Save also passes extensions such as
// ".mp4" to reach per-extension keys.
std::wstring TypeKey(const std::wstring& name) {
    return L"SystemFileAssociations\\" + name;
}

// A value of a classes-root key: whether it exists (a missing key or value is "absent") and, for
// a number, its value. `failed` is set when the key exists but cannot be read.
struct ReadValue {
    // True when the value exists, even when it is larger than a DWORD.
    bool present = false;
    bool failed = false;
    // Stays 0 unless the value is a REG_DWORD of exactly four bytes; a string Treatment is present
    // with number 0.
    DWORD number = 0;
};
// A missing key and a missing value both return the default (not present, not failed), which
// callers read as style 0 and as no overlay.
ReadValue ReadClassesValue(const std::wstring& subKey, const wchar_t* name) {
    ReadValue result;
    UniqueHKey key;
    const LONG open = RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, key.Put());
    if (open == ERROR_FILE_NOT_FOUND) return result;
    if (open != ERROR_SUCCESS) {
        result.failed = true;
        return result;
    }
    DWORD type = 0, data = 0, size = sizeof data;
    const LONG query = RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    if (query == ERROR_FILE_NOT_FOUND) return result;
    // ERROR_MORE_DATA still counts as present, so an empty or long string TypeOverlay is seen; any
    // other query error marks the read failed.
    result.present = query == ERROR_SUCCESS || query == ERROR_MORE_DATA;
    result.failed = !result.present;
    if (query == ERROR_SUCCESS && type == REG_DWORD && size == sizeof data) result.number = data;
    return result;
}

// The sample thumbnail: a small landscape with sky, sun and hills.
void DrawSample(QPainter& p, const QRectF& r) {
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(70, 130, 210));
    sky.setColorAt(1, QColor(185, 220, 245));
    p.fillRect(r, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 215, 70));
    // The sun is centred at 72% of the width and 30% of the height, with a radius of 14% of the
    // height.
    p.drawEllipse(QPointF(r.left() + r.width() * 0.72, r.top() + r.height() * 0.3), r.height() * 0.14,
                  r.height() * 0.14);
    p.save();
    // The hill ellipses reach below and left of the sample, so the clip keeps them inside it; save
    // and restore drop the clip again.
    p.setClipRect(r);
    p.setBrush(QColor(70, 150, 60));
    p.drawEllipse(QRectF(r.left() - r.width() * 0.2, r.top() + r.height() * 0.55, r.width() * 0.9, r.height() * 0.9));
    p.setBrush(QColor(45, 120, 50));
    p.drawEllipse(QRectF(r.left() + r.width() * 0.4, r.top() + r.height() * 0.65, r.width() * 0.9, r.height() * 0.8));
    p.restore();
}

// The small file-type icon of the lower right corner: a page with a folded corner and a play mark.
void DrawTypeIcon(QPainter& p) {
    // The page sits in the lower right of the 48x48 image, spanning x 33 to 46 and y 31 to 47,
    // with a 4-pixel folded corner.
    const QRectF page(33, 31, 13, 16);
    QPainterPath outline;
    outline.moveTo(page.topLeft());
    outline.lineTo(page.right() - 4, page.top());
    outline.lineTo(page.right(), page.top() + 4);
    outline.lineTo(page.bottomRight());
    outline.lineTo(page.bottomLeft());
    outline.closeSubpath();
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawPath(outline);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 200));
    const QPointF play[] = {
        {page.left() + 4, page.top() + 6}, {page.left() + 4, page.top() + 13}, {page.left() + 10, page.top() + 9.5}};
    p.drawPolygon(play, 3);
}

}  // namespace

// OnInitDialog's lambdas capture entries of this array by reference, which stays valid because the
// array is static.
const CTabAdvanced::Type CTabAdvanced::kTypes[3] = {
    {L"audio", kAudioList, kAudioTypeIcon, kAudioPreview, &AudioFamily},
    {L"image", kImageList, kImageTypeIcon, kImagePreview, &ImageFamily},
    {L"video", kVideoList, kVideoTypeIcon, kVideoPreview, &VideoFamily},
};

CTabAdvanced::CTabAdvanced(QWidget* parent, SystemVersion version)
    : CToolTipDialog(kTemplate, parent), version_(version) {}

// For example kPhotoFrame on Vista with the type icon checked gives kPhotoFramePreview + 1; an
// index of -1 or any unknown style falls back to kNoAdornmentPreview.
int CTabAdvanced::PreviewNumber(int style, bool typeIcon, const SystemVersion& version) {
    int number = kNoAdornmentPreview;  // Disabled, or no selection
    switch (style) {
        case kDropShadow:
            number = kDropShadowPreview;
            break;
        case kPhotoFrame:
            // Pre-Vista systems and Vista get the older frame picture; every later system gets the
            // later one.
            number = version.PreVista() || version.Vista() ? kPhotoFramePreview : kLaterPhotoFramePreview;
            break;
        case kVideoReel:
            number = kVideoReelPreview;
            break;
        default:
            break;
    }
    return number + (typeIcon ? 1 : 0);
}

QImage CTabAdvanced::DrawPreview(int number) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The preview with the type's icon is the number after the one without.
    const bool typeIcon = number == kDropShadowPreview + 1 || number == kPhotoFramePreview + 1 ||
                          number == kLaterPhotoFramePreview + 1 || number == kVideoReelPreview + 1 ||
                          number == kNoAdornmentPreview + 1;
    // base differs from number exactly when typeIcon is set, which the closing DrawTypeIcon test
    // relies on.
    const int base = number - (typeIcon ? 1 : 0);
    const QRectF sample(4, 10, 40, 28);
    switch (base) {
        case kDropShadowPreview:  // drop shadow: a light square with a thin grey border, the picture shadowed
            p.fillRect(QRectF(1, 1, 46, 46), QColor(246, 246, 246));
            p.setPen(QColor(170, 170, 170));
            p.drawRect(QRectF(1.5, 1.5, 45, 45));
            p.fillRect(sample.translated(2, 2), QColor(0, 0, 0, 70));
            DrawSample(p, sample);
            break;
        case kPhotoFramePreview: {  // photo frame: white border with a soft shadow
            // Three overlapping fills of alpha 30, offset by 3, 2 and 1 pixels, stack into a
            // shadow that darkens towards the frame.
            for (int i = 3; i >= 1; --i)
                p.fillRect(sample.adjusted(-3, -3, 3, 3).translated(i, i), QColor(0, 0, 0, 30));
            p.fillRect(sample.adjusted(-3, -3, 3, 3), Qt::white);
            p.setPen(QColor(200, 200, 200));
            p.drawRect(sample.adjusted(-3.5, -3.5, 3.5, 3.5));
            DrawSample(p, sample);
            break;
        }
        case kLaterPhotoFramePreview:  // photo frame, later systems: a dark line along the right and bottom edges
            DrawSample(p, sample);
            p.setPen(QPen(QColor(40, 40, 40), 1.5));
            p.drawLine(QPointF(sample.right() + 0.75, sample.top() + 1), sample.bottomRight() + QPointF(0.75, 0.75));
            p.drawLine(QPointF(sample.left() + 1, sample.bottom() + 0.75), sample.bottomRight() + QPointF(0.75, 0.75));
            break;
        case kVideoReelPreview: {  // film strip with sprocket holes
            const QRectF strip(2, 6, 44, 36);
            p.fillRect(strip, QColor(25, 25, 25));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(235, 235, 235));
            // The holes start at x = 4 and step by 6 while they fit before x = 46, giving 7 holes
            // on each edge (x = 4 to 40).
            for (qreal x = strip.left() + 2; x + 3 <= strip.right(); x += 6) {
                p.drawRoundedRect(QRectF(x, strip.top() + 1.5, 3, 3), 0.8, 0.8);
                p.drawRoundedRect(QRectF(x, strip.bottom() - 4.5, 3, 3), 0.8, 0.8);
            }
            // The picture lies between the two hole rows: 40 by 23 pixels at (4, 12.5).
            DrawSample(p, QRectF(strip.left() + 2, strip.top() + 6.5, strip.width() - 4, strip.height() - 13));
            break;
        }
        default:
            DrawSample(p, sample);
            break;
    }
    if (base != number) DrawTypeIcon(p);
    return image;
}

void CTabAdvanced::OnInitDialog() {
    // Each combo index therefore equals the Treatment number stored for that style, with
    // kDropShadow to kVideoReel as indices.
    const QStringList styles = Resources::String(kBorderStyles).split(';');
    for (const Type& type : kTypes) {
        auto* list = ItemAs<QComboBox>(type.list);
        list->addItems(styles);
        connect(list, &QComboBox::currentIndexChanged, this, [this, &type] { UpdatePreview(type); });
        connect(ItemAs<QCheckBox>(type.enable), &QCheckBox::toggled, this, [this, &type] { UpdatePreview(type); });
        // Before Vista the controls are disabled, but Load still shows and Save still writes their
        // values.
        if (version_.PreVista()) {
            list->setEnabled(false);
            Item(type.enable)->setEnabled(false);
        }
    }
    if (version_.PreVista()) {
        Item(kFix)->setEnabled(false);
    } else {
        AddToolTip(kFix, kFixTip, kNotWithThumbsDb);
    }
    connect(ItemAs<QPushButton>(kFix), &QPushButton::clicked, this, [this] { FixThumbnailTypes(); });
    connect(ItemAs<QPushButton>(kApply), &QPushButton::clicked, this, [this] { Apply(); });
    Load(nullptr);
}

QString CTabAdvanced::ToolTipTitle(int controlId) const {
    return controlId == kFix ? Resources::String(kFixTitle) : QString();
}

void CTabAdvanced::UpdatePreview(const Type& type) {
    const int style = ItemAs<QComboBox>(type.list)->currentIndex();
    const bool icon = ItemAs<QCheckBox>(type.enable)->isChecked();
    const int number = PreviewNumber(style, icon, version_);
    auto* preview = ItemAs<QLabel>(type.preview);
    preview->setPixmap(QPixmap::fromImage(DrawPreview(number)));
    // The drawn number is kept on the label as a property next to the pixmap.
    preview->setProperty("previewNumber", number);
}

void CTabAdvanced::Load(void*) {
    for (const Type& type : kTypes) {
        const std::wstring key = TypeKey(type.word);
        const ReadValue treatment = ReadClassesValue(key, kTreatment);
        auto* list = ItemAs<QComboBox>(type.list);
        const DWORD index = treatment.present ? treatment.number : 0;
        // An absent value selects index 0; a number above kVideoReel leaves no selection (-1),
        // which Save never writes back.
        list->setCurrentIndex(index <= kVideoReel ? static_cast<int>(index) : -1);
        ItemAs<QCheckBox>(type.enable)->setChecked(!ReadClassesValue(key, kTypeOverlay).present);
        UpdatePreview(type);
    }
    // When Debug cannot be read, the box keeps its current state.
    if (const auto debug = ReadDword(kEngineSettingsKey, setting::Debug.name))
        ItemAs<QCheckBox>(kDebug)->setChecked(*debug != 0);
}

void CTabAdvanced::Save(void*) {
    // A border style of one extension would override its type's.
    for (const Type& type : kTypes) {
        for (const std::wstring& extension : CollectExtensions(type.family(), true)) {
            // Only existing values are deleted, so extensions without one cause no registry write.
            if (ReadClassesValue(TypeKey(extension), kTreatment).present)
                keys::DeleteValue(HKEY_CLASSES_ROOT, TypeKey(extension), kTreatment);
        }
    }
    bool changed = false;
    for (const Type& type : kTypes) {
        const std::wstring key = TypeKey(type.word);
        const ReadValue treatment = ReadClassesValue(key, kTreatment);
        const int selected = ItemAs<QComboBox>(type.list)->currentIndex();
        // Nothing is written when the key could not be read, when nothing is selected or when the
        // selection matches; for example registry 2 and index 2 leave the key untouched.
        if (!treatment.failed && selected >= 0 && static_cast<DWORD>(selected) != treatment.number) {
            const DWORD value = static_cast<DWORD>(selected);
            // Index 0 deletes the value instead of writing 0, since an absent value already reads
            // as style 0.
            changed |= SUCCEEDED(value != 0 ? keys::WriteDword(HKEY_CLASSES_ROOT, key, kTreatment, value)
                                            : keys::DeleteValue(HKEY_CLASSES_ROOT, key, kTreatment));
        }
        const bool overlay = ReadClassesValue(key, kTypeOverlay).present;
        const bool enable = ItemAs<QCheckBox>(type.enable)->isChecked();
        // Each box state maps to one registry state, so only a mismatch is written, and changed
        // records only successful writes.
        if (enable && overlay) changed |= SUCCEEDED(keys::DeleteValue(HKEY_CLASSES_ROOT, key, kTypeOverlay));
        if (!enable && !overlay) changed |= SUCCEEDED(keys::WriteString(HKEY_CLASSES_ROOT, key, kTypeOverlay, L""));
    }
    if (changed) {
        // The shell redraws thumbnails with their new adornments and reloads the type icons.
        FormatAssociator::NotifyAssociationsChanged();
        // SPIF_SENDCHANGE broadcasts the settings change after the icons are reloaded.
        SystemParametersInfoW(SPI_SETICONS, 0, nullptr, SPIF_SENDCHANGE);
    }
    const DWORD debug = ItemAs<QCheckBox>(kDebug)->isChecked() ? 1 : 0;
    // Only a failed Debug write throws; failed classes-root writes just leave changed unset.
    if (WriteDwordBothViews(kEngineSettingsKey, setting::Debug.name, debug) != ERROR_SUCCESS)
        throw AdvancedWriteFailure(Resources::String(kWriteFailed).toLocal8Bit().toStdString());
}

void CTabAdvanced::Apply() {
    try {
        Save(nullptr);
        SuccessBox(this, kApplied);
    } catch (const AdvancedWriteFailure& failure) {
        ErrorBoxA(this, failure.what());
    }
}

void CTabAdvanced::FixThumbnailTypes() {
    if (version_.PreVista()) {
        // The fix is refused before Vista, matching the disabled button set up in OnInitDialog.
        InformationBox(this, kNotWithThumbsDb);
        return;
    }
    int count = 0;
    QStringList fixed;
    for (const Type& type : kTypes) {
        const std::wstring word = type.word;
        for (const std::wstring& extension : CollectExtensions(type.family(), true)) {
            // Extensions already carrying the word are skipped and failed writes are dropped
            // silently, so count holds only the successful writes.
            if (ReadRegistryString(HKEY_CLASSES_ROOT, extension, L"PerceivedType") == word) continue;
            if (FAILED(keys::WriteString(HKEY_CLASSES_ROOT, extension, L"PerceivedType", word))) continue;
            ++count;
            fixed << QString::fromStdWString(extension);
        }
    }
    if (count == 0) {
        InformationBox(this, kNothingToFix);
        return;
    }
    FormatAssociator::NotifyAssociationsChanged();
    // The plural form is chosen by count, and the message receives the count and the comma-joined
    // list of fixed extensions.
    SuccessBox(this, SelectPluralForm(kPluralFamilies[resource::counted::kFixed], static_cast<uint64_t>(count)),
               {int64_t{count}, fixed.join(QStringLiteral(", "))});
}

}  // namespace peekora::conf
