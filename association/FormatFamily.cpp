// The families' built-in extensions, in the order of their pages' groups, and the system's own
// handler values for them by system version.
#include "FormatFamily.h"

#include "engine/Identifiers.h"

namespace peekora::conf {
namespace {

// Each brace gives only the extension, so `enabled` keeps its default of true.
constexpr FormatEntry kVideoEntries[] = {
    {L".3gp"},  {L".3gpp"}, {L".3g2"},  {L".3gp2"}, {L".avi"},  {L".amv"},   {L".divx"},   {L".xvid"},
    {L".flv"},  {L".f4v"},  {L".swf"},  {L".mkv"},  {L".mk3d"}, {L".webm"},  {L".webmv"},  {L".mpg"},
    {L".mpe"},  {L".mpeg"}, {L".m1v"},  {L".m2v"},  {L".mp2v"}, {L".mpv2"},  {L".mp4"},    {L".m4v"},
    {L".mp4v"}, {L".mpv4"}, {L".ts"},   {L".tp"},   {L".trp"},  {L".m2ts"},  {L".m2t"},    {L".mts"},
    {L".wmv"},  {L".asf"},  {L".wtv"},  {L".dvr-ms"}, {L".bik"}, {L".smk"},  {L".mov"},    {L".hdmov"},
    {L".rmvb"}, {L".rm"},   {L".vob"},  {L".evo"},  {L".ogm"},  {L".ogv"},
};

constexpr FormatEntry kAudioEntries[] = {
    {L".aif"},  {L".aiff"}, {L".aifc"}, {L".ape"}, {L".tak"},  {L".tta"},  {L".mp1"},   {L".mp2"},
    {L".mp3"},  {L".m4a"},  {L".m4b"},  {L".m4r"}, {L".aac"},  {L".mpc"},  {L".mpp"},   {L".mp+"},
    {L".ofr"},  {L".ofs"},  {L".wma"},  {L".wv"},  {L".mka"},  {L".webma"}, {L".ogg"},  {L".oga"},
    {L".flac"}, {L".spx"},  {L".opus"},
};

// TIFF stays with the system's own handler: its boxes are always disabled.
constexpr FormatEntry kImageEntries[] = {
    {L".bmp"}, {L".dib"},  {L".gif"},  {L".pcx"},  {L".jpg"},  {L".jpeg"},        {L".jpe"},         {L".jif"},
    {L".jfif"}, {L".jfi"}, {L".png"},  {L".tga"},  {L".tpic"}, {L".tif", false}, {L".tiff", false},
};

// Fields follow FormatFamily's order: name, handler class, the value names for the user-defined
// list and the folder-scan choice, the page dialog, and the entries.
const FormatFamily kVideo = {L"video", CLSID_ReelThumb, L"UserDefinedVideoFormats", L"RecurseBrowseVideoFormats",
                             106, kVideoEntries};
const FormatFamily kAudio = {L"audio", CLSID_HarkThumb, L"UserDefinedAudioFormats", L"RecurseBrowseAudioFormats",
                             157, kAudioEntries};
const FormatFamily kImage = {L"image", CLSID_PictThumb, L"UserDefinedImageFormats", L"RecurseBrowseImageFormats",
                             158, kImageEntries};

// RestoreSystemDefaults matches these tables to entries by exact string, so their spelling must
// equal the family's entries. Before Vista, video has only extract-image defaults.
constexpr const wchar_t* kVideoXpExtract[] = {L".asf", L".avi", L".mpe", L".mpeg", L".mpg", L".wmv"};
constexpr const wchar_t* kVideoVistaMedia[] = {L".asf", L".avi", L".wmv", L".dvr-ms"};
constexpr const wchar_t* kVideoVistaExtract[] = {L".m1v", L".m2v", L".mp2v", L".mpe",
                                                 L".mpeg", L".mpg", L".mpv2", L".vob"};
// Windows 7 moves the MPEG and transport-stream extensions from Vista's extract-image table into
// the media table.
constexpr const wchar_t* kVideoSevenMedia[] = {
    L".3g2", L".3gp",  L".3gp2", L".3gpp", L".asf",  L".avi",  L".m1v", L".m2t",  L".m2ts",  L".m2v", L".m4v", L".mov",
    L".mp2v", L".mp4", L".mp4v", L".mpe",  L".mpeg", L".mpg",  L".mpv2", L".mts", L".ts",    L".vob", L".wmv", L".dvr-ms"};
constexpr const wchar_t* kAudioVistaMedia[] = {L".mp3", L".wma"};
constexpr const wchar_t* kAudioVistaExtract[] = {L".mp2"};
constexpr const wchar_t* kAudioSevenMedia[] = {L".mp2", L".mp3", L".m4a", L".m4b", L".wma"};

}  // namespace

// Each accessor returns the one static object. SystemDefaultsOf compares by address, so a copied
// FormatFamily gets empty defaults.
const FormatFamily& VideoFamily() {
    return kVideo;
}
const FormatFamily& AudioFamily() {
    return kAudio;
}
const FormatFamily& ImageFamily() {
    return kImage;
}

const FormatFamily* FamilyNamed(std::wstring_view name) {
    // Case-sensitive: "Video" gives null.
    for (const FormatFamily* family : {&kVideo, &kAudio, &kImage}) {
        if (name == family->name) return family;
    }
    return nullptr;
}

SystemDefaults SystemDefaultsOf(const FormatFamily& family, const SystemVersion& version) {
    // Unknown is tested first. PreVista and Vista follow, and every remaining version (6.1 or 6.2)
    // takes the Windows 7 tables. For example, video on 6.2 gives media = kVideoSevenMedia and no
    // extract-image set.
    if (version.Unknown()) return {};
    if (&family == &kVideo) {
        if (version.PreVista()) return {{}, kVideoXpExtract};
        if (version.Vista()) return {kVideoVistaMedia, kVideoVistaExtract};
        return {kVideoSevenMedia, {}};
    }
    if (&family == &kAudio) {
        if (version.PreVista()) return {};
        if (version.Vista()) return {kAudioVistaMedia, kAudioVistaExtract};
        return {kAudioSevenMedia, {}};
    }
    // The image family, like pre-Vista audio, has empty sets, so RestoreSystemDefaults deletes
    // both handler keys for its entries.
    return {};
}

}  // namespace peekora::conf
