// What the desktop draws around a thumbnail: a border style and a small file-type icon, chosen per
// perceived type (audio, image, video) in the registry, and their drawing into a bitmap.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/gdi.h"

namespace peekora {

enum class BorderStyle { kNone = 0, kDropShadow = 1, kPhotoFrame = 2, kVideoReel = 3 };

struct Adornment {
    BorderStyle border = BorderStyle::kNone;
    bool typeIcon = false;

    bool Plain() const { return border == BorderStyle::kNone && !typeIcon; }
    bool operator==(const Adornment&) const = default;
};

// The adornment of a file with this extension (".mp4"): its perceived type is the extension's
// "PerceivedType" under the classes root; "Treatment" (a number 0-3) of the extension's own
// SystemFileAssociations key, else of its perceived type's, chooses the border, and the icon is
// shown unless "TypeOverlay" is present on either key. An extension without a perceived type, an
// unreadable registry or a system before version 6 gives a plain thumbnail; a number out of range
// gives no border.
Adornment ReadAdornment(const std::wstring& extension);
// The adornment of a perceived type ("video") itself, for a file known by its content alone.
Adornment ReadTypeAdornment(const std::wstring& perceivedType);

// The command-line word of an adornment: "none", "shadow", "frame" or "reel", followed by "+icon"
// when the type icon is drawn ("reel+icon", "none+icon").
std::string AdornmentWord(const Adornment& adornment);
std::optional<Adornment> ParseAdornmentWord(std::string_view word);

// Replaces `*bitmap` (a 32-bit bitmap with straight alpha, either row order) with a new bitmap of
// the same longer edge that shows it with the adornment: the picture scaled down inside its
// border, the icon in the lower right corner. The old bitmap is deleted on success; on failure
// (not a 32-bit bitmap, out of memory) `*bitmap` is left as it was. A plain adornment changes
// nothing.
HRESULT AdornBitmap(const Adornment& adornment, HBITMAP* bitmap);

}  // namespace peekora
