// One request from path to bitmap. The program writes into a private folder that is removed
// however the request ends; its picture is read with a size bound and decoded by the runtime's
// codec, never trusted to be what it claims.
#include "DesktopThumbnail.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "BoundedFile.h"
#include "ChildProcess.h"
#include "DesktopFolders.h"
#include "EntryChooser.h"
#include "ExecLine.h"
#include "MimeDatabase.h"
#include "PrivateFolder.h"
#include "platform/debugapi.h"
#include "platform/fileapi.h"
#include "platform/picture.h"
#include "platform/thumbcache.h"

namespace peekora::thumbnailers {
namespace {

constexpr std::chrono::milliseconds kDefaultTimeLimit{10'000};
constexpr double kMaxTimeLimitSeconds = 3600;
constexpr size_t kMaxOutputBytes = 64 * 1024 * 1024;
// A thumbnailer is asked for at most 1024 pixels; a program that writes the picture it found
// (a cover, a page) may write it larger, but not beyond four times that edge on both sides. The
// codec refuses a larger picture by the size its header declares, before decoding it: a flat
// 5650 x 5650 PNG of about 100 KB cost the requesting process 366 MiB. A JPEG is decoded
// reduced to the request's edge instead, at a fraction of its size.
constexpr UINT kMaxOutputSide = 4096;
constexpr uint64_t kMaxOutputPixels = uint64_t{kMaxOutputSide} * kMaxOutputSide;
// White with alpha 0 shows through transparent parts, as in the handlers' pictures.
constexpr uint32_t kBackground = 0x00FFFFFF;

void Report(const std::string& text) {
    OutputDebugStringW(FromUtf8("Desktop thumbnailers: " + text).c_str());
}

// The picture at most `edge` on its longer side, aspect kept, sides of at least 1.
HRESULT FitPicture(Picture picture, UINT edge, Picture* fitted) {
    const UINT longer = std::max(picture.width, picture.height);
    if (longer <= edge) {
        *fitted = std::move(picture);
        return S_OK;
    }
    const auto scaled = [&](UINT side) {
        return static_cast<UINT>(std::max<uint64_t>(1, static_cast<uint64_t>(side) * edge / longer));
    };
    return ScalePicture(picture, scaled(picture.width), scaled(picture.height), fitted);
}

HRESULT BitmapFromFile(const std::string& output, UINT edge, HBITMAP* bitmap) {
    std::string bytes;
    if (!ReadBoundedFile(output, kMaxOutputBytes, &bytes, FollowLinks::No) || bytes.empty()) {
        Report("the thumbnailer wrote no picture");
        return WTS_E_FAILEDEXTRACTION;
    }
    Picture picture;
    const DecodeLimits limits{edge, kMaxOutputPixels};
    const HRESULT decoded = DecodePicture(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), &picture, limits);
    if (decoded == E_OUTOFMEMORY) {
        Report("the thumbnailer's picture is larger than " + std::to_string(kMaxOutputSide) + " x " +
               std::to_string(kMaxOutputSide) + " pixels");
        return WTS_E_FAILEDEXTRACTION;
    }
    if (FAILED(decoded)) {
        Report("the thumbnailer's output is no picture");
        return WTS_E_FAILEDEXTRACTION;
    }
    Picture fitted;
    if (FAILED(FitPicture(std::move(picture), edge, &fitted))) return WTS_E_FAILEDEXTRACTION;
    *bitmap = CreateBitmapFromPicture(fitted, kBackground);
    return *bitmap != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

std::chrono::milliseconds ThumbnailerTimeLimit() {
    const char* text = getenv("PEEKORA_THUMBNAILER_TIMEOUT");
    if (text == nullptr || *text == '\0') return kDefaultTimeLimit;
    char* end = nullptr;
    const double seconds = strtod(text, &end);
    if (*end != '\0' || !(seconds > 0) || seconds > kMaxTimeLimitSeconds) return kDefaultTimeLimit;
    return std::max(std::chrono::milliseconds(1), std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
}

HRESULT MakeDesktopThumbnail(const std::string& path, UINT edge, HBITMAP* bitmap) {
    *bitmap = nullptr;
    if (edge == 0 || path.empty() || path.front() != '/') return E_INVALIDARG;
    struct stat facts {};
    if (stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

    const std::vector<std::string> folders = DataFolders();
    MimeDatabase mime;
    mime.Load(folders);
    const std::string type = mime.TypeOfFileName(BaseName(path));
    const std::optional<ChosenEntry> entry = ChooseEntry(folders, mime, type);
    if (!entry) {
        Report("no thumbnailer for " + (type.empty() ? std::string("an unknown type") : type));
        return WTS_E_FAILEDEXTRACTION;
    }

    Report(type + ": " + entry->entryFile);

    const PrivateFolder work;
    if (work.Path().empty()) return E_FAIL;
    const std::string output = work.Path() + "/thumbnail.png";
    const std::vector<std::string> arguments = ExpandFieldCodes(entry->arguments, {path, output, edge});
    switch (RunProgram(entry->program, arguments, work.Path(), ThumbnailerTimeLimit())) {
        case RunOutcome::Succeeded:
            return BitmapFromFile(output, edge, bitmap);
        case RunOutcome::TimedOut:
            Report(entry->entryFile + ": the thumbnailer ran out of time and was stopped");
            return WTS_E_EXTRACTIONTIMEDOUT;
        case RunOutcome::Failed:
            Report(entry->entryFile + ": the thumbnailer failed");
            return WTS_E_FAILEDEXTRACTION;
        case RunOutcome::NotStarted:
            break;
    }
    Report(entry->entryFile + ": the thumbnailer could not be started");
    return WTS_E_FAILEDEXTRACTION;
}

}  // namespace peekora::thumbnailers
