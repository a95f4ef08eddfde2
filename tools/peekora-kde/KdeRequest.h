// A thumbnail for KDE's thumbnail worker, made in process by the handler the user's registry
// associates with the file's extension. Holds no Qt, so that it is tested without Qt 5.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace peekora {

// A thumbnail's pixels: rows from the top, 4 bytes a pixel in the order blue, green, red, alpha
// (straight alpha), as the handlers' bitmaps and the PNG files peekora-shell writes hold them.
struct KdePicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra;
};

enum class KdeOutcome {
    kMade,                // `picture` holds the thumbnail
    kNotAssociated,       // the extension names no handler of Peekora's: nothing was loaded or read
    kRegistryUnreadable,  // the registry could not be read
    kNoPicture,           // the handler gave no picture (damaged file, request budget spent, ...)
};

// The largest edge asked of a handler, as peekora-shell allows.
inline constexpr unsigned kKdeMaxEdge = 4096;

// Asks for a thumbnail of the file at `path` (a POSIX path) with longer edge `edge` (clamped to
// 1..kKdeMaxEdge). The handler comes from the file's extension alone, through the user's registry
// over the machine-wide one, and must be one of Peekora's three handlers: an extension the user
// left unassociated or gave to another class (the desktop's own thumbnailers, say) answers
// kNotAssociated at once. The request itself is the one peekora-shell makes, so the pixels are
// the same as peekora-shell's at the same edge.
KdeOutcome MakeKdeThumbnail(const std::string& path, unsigned edge, KdePicture* picture);

}  // namespace peekora
