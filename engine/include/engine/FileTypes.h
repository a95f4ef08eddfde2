// The file types the three handlers read: each extension with the family of the handler that
// serves it, and the desktop's MIME type for it (the canonical shared-mime-info name; null where
// no type fits). Types and patterns the system's database lacks (AMV, WTV, TAK, OptimFROG, and
// names such as .m2v or .jfif for known types) come from Peekora's own definitions,
// packaging/mime/peekora.xml, installed beside the system's. Associating a family writes exactly
// these extensions; the desktop thumbnailer entry lists exactly these MIME types, plus the
// content-detected Ogg and WebM variants in kSniffedMimeTypes, which name no extension of their
// own. Header only.
#pragma once

#include <string_view>

#include "engine/ExtensionCase.h"

namespace peekora {

struct FileType {
    const wchar_t* extension;  // with its dot, lower case
    const wchar_t* family;     // "video", "audio" or "image"
    const char* mimeType;      // canonical shared-mime-info type, or null
};

inline constexpr FileType kFileTypes[] = {
    // Video: ReelThumb.
    {L".3gp", L"video", "video/3gpp"},
    {L".3gpp", L"video", "video/3gpp"},
    {L".3ga", L"video", "video/3gpp"},
    {L".3g2", L"video", "video/3gpp2"},
    {L".3gp2", L"video", "video/3gpp2"},
    {L".3gpp2", L"video", "video/3gpp2"},
    {L".avi", L"video", "video/x-msvideo"},
    {L".avf", L"video", "video/x-msvideo"},
    {L".divx", L"video", "video/x-msvideo"},
    {L".amv", L"video", "video/x-amv"},
    {L".xvid", L"video", "video/x-msvideo"},
    {L".flv", L"video", "video/x-flv"},
    {L".swf", L"video", "application/vnd.adobe.flash.movie"},  // drawn by the Flash control
    {L".f4v", L"video", "video/mp4"},
    {L".mkv", L"video", "video/x-matroska"},
    {L".mk3d", L"video", "video/x-matroska-3d"},
    {L".webm", L"video", "video/webm"},
    {L".webmv", L"video", "video/webm"},
    {L".mpg", L"video", "video/mpeg"},
    {L".mpe", L"video", "video/mpeg"},
    {L".mpeg", L"video", "video/mpeg"},
    {L".m1v", L"video", "video/mpeg"},
    {L".m2v", L"video", "video/mpeg"},
    {L".mp2v", L"video", "video/mpeg"},
    {L".mpv2", L"video", "video/mpeg"},
    {L".vob", L"video", "video/mpeg"},
    {L".evo", L"video", "video/mpeg"},
    {L".mp4", L"video", "video/mp4"},
    {L".m4v", L"video", "video/mp4"},
    {L".lrv", L"video", "video/mp4"},
    {L".mp4v", L"video", nullptr},  // an MP4 file or a raw MPEG-4 stream: the name says neither
    {L".mpv4", L"video", nullptr},  // as .mp4v
    {L".ts", L"video", "video/mp2t"},
    {L".tp", L"video", "video/mp2t"},
    {L".trp", L"video", "video/mp2t"},
    {L".m2ts", L"video", "video/mp2t"},
    {L".m2t", L"video", "video/mp2t"},
    {L".mts", L"video", "video/mp2t"},
    {L".wmv", L"video", "video/x-ms-wmv"},
    {L".asf", L"video", "application/vnd.ms-asf"},
    {L".wtv", L"video", "video/x-wtv"},
    {L".dvr-ms", L"video", "video/x-ms-dvr"},
    {L".bik", L"video", "video/vnd.radgamettools.bink"},
    {L".smk", L"video", "video/vnd.radgamettools.smacker"},
    {L".mov", L"video", "video/quicktime"},
    {L".qt", L"video", "video/quicktime"},
    {L".moov", L"video", "video/quicktime"},
    {L".qtvr", L"video", "video/quicktime"},
    {L".hdmov", L"video", nullptr},  // no agreed content behind the name
    {L".rm", L"video", "application/vnd.rn-realmedia"},
    {L".rmvb", L"video", "application/vnd.rn-realmedia"},
    {L".rmj", L"video", "application/vnd.rn-realmedia"},
    {L".rmm", L"video", "application/vnd.rn-realmedia"},
    {L".rms", L"video", "application/vnd.rn-realmedia"},
    {L".rmx", L"video", "application/vnd.rn-realmedia"},
    {L".ogv", L"video", "video/ogg"},
    {L".ogm", L"video", "video/x-ogm+ogg"},

    // Audio: HarkThumb.
    {L".aif", L"audio", "audio/x-aiff"},
    {L".aiff", L"audio", "audio/x-aiff"},
    {L".aifc", L"audio", "audio/x-aifc"},
    {L".aiffc", L"audio", "audio/x-aifc"},
    {L".ape", L"audio", "audio/x-ape"},
    {L".tak", L"audio", "audio/x-tak"},
    {L".tta", L"audio", "audio/x-tta"},
    {L".mp1", L"audio", "audio/mpeg"},
    {L".mp2", L"audio", "audio/mp2"},
    {L".mp3", L"audio", "audio/mpeg"},
    {L".mpga", L"audio", "audio/mpeg"},
    {L".m4a", L"audio", "audio/mp4"},
    {L".f4a", L"audio", "audio/mp4"},
    {L".m4b", L"audio", "audio/x-m4b"},
    {L".f4b", L"audio", "audio/x-m4b"},
    {L".m4r", L"audio", "audio/x-m4r"},
    {L".aac", L"audio", "audio/aac"},
    {L".adts", L"audio", "audio/aac"},
    {L".mpc", L"audio", "audio/x-musepack"},
    {L".mpp", L"audio", "audio/x-musepack"},
    {L".mp+", L"audio", "audio/x-musepack"},
    {L".ofr", L"audio", "audio/x-optimfrog"},
    {L".ofs", L"audio", "audio/x-optimfrog"},
    {L".wma", L"audio", "audio/x-ms-wma"},
    {L".wv", L"audio", "audio/x-wavpack"},
    {L".wvp", L"audio", "audio/x-wavpack"},
    {L".mka", L"audio", "audio/x-matroska"},
    {L".webma", L"audio", "audio/webm"},
    {L".ogg", L"audio", "audio/ogg"},
    {L".oga", L"audio", "audio/ogg"},
    {L".opus", L"audio", "audio/ogg"},
    {L".flac", L"audio", "audio/flac"},
    {L".spx", L"audio", "audio/x-speex"},

    // Still images: PictThumb.
    {L".bmp", L"image", "image/bmp"},
    {L".dib", L"image", "image/bmp"},
    {L".gif", L"image", "image/gif"},
    {L".pcx", L"image", "image/vnd.zbrush.pcx"},
    {L".jpg", L"image", "image/jpeg"},
    {L".jpeg", L"image", "image/jpeg"},
    {L".jpe", L"image", "image/jpeg"},
    {L".jif", L"image", "image/jpeg"},
    {L".jfif", L"image", "image/jpeg"},
    {L".jfi", L"image", "image/jpeg"},
    {L".png", L"image", "image/png"},
    {L".tga", L"image", "image/x-tga"},
    {L".tpic", L"image", "image/x-tga"},
    {L".vst", L"image", "image/x-tga"},
    {L".vda", L"image", "image/x-tga"},
    {L".icb", L"image", "image/x-tga"},
    {L".tif", L"image", "image/tiff"},
    {L".tiff", L"image", "image/tiff"},
};

// Types the desktop gives files by their content (an Ogg or WebM stream's codec), on top of
// the types their extensions have.
inline constexpr const char* kSniffedMimeTypes[] = {
    "video/x-ogm+ogg",    "video/x-theora+ogg", "audio/x-vorbis+ogg", "audio/x-flac+ogg",
    "audio/x-opus+ogg",   "audio/x-speex+ogg",  "audio/webm",
};

// The family of the handler for `extension` (with its dot, any letter case), or null.
inline const wchar_t* FamilyOfExtension(std::wstring_view extension) {
    for (const FileType& type : kFileTypes) {
        const std::wstring_view known = type.extension;
        if (known.size() != extension.size()) continue;
        bool same = true;
        for (size_t i = 0; i < known.size() && same; ++i) {
            same = FoldExtensionChar(extension[i]) == known[i];
        }
        if (same) return type.family;
    }
    return nullptr;
}

}  // namespace peekora
