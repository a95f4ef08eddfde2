// EngineTestThumb: a handler library for the engine's tests. Its ProcessThumbnail is steered by
// $PEEKORA_TEST_HOOK and records every call as one line in the file named by $PEEKORA_TEST_HOOK_LOG:
//   "<location>|<edge>|<first byte of the source or -1>|<settings>"
// Modes: "solid" (default: a bitmap of edge x edge/2 in one colour, BGRA 0x80402010 turned opaque),
// "fail" (E_NOTIMPL), "throw" (a C++ exception escapes the hook), "video" (the engine's own
// media input opens the source as a video and reads one thumbnail).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "TestHandlerIds.h"
#include "engine/ComServer.h"
#include "engine/MediaInput.h"
#include "engine/ThumbnailProvider.h"

namespace {

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

class TestThumbnailProvider final : public ThumbnailProvider {
public:
    TestThumbnailProvider() : ThumbnailProvider(CLSID_EngineTestThumb) {}
    static IUnknown* Create() { return static_cast<IThumbnailProvider*>(new (std::nothrow) TestThumbnailProvider()); }

    void GuessLocation(IStream* stream, std::wstring& hint) override {
        hint = L"image.test";
        LARGE_INTEGER zero = {};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    }

    ProcessingResult MakeThumbnail(HBITMAP* bitmap) override {
        const HRESULT hr = MakeTestThumbnail(bitmap);
        return ProcessingResult::FromHResult(hr);
    }

private:
    HRESULT MakeTestThumbnail(HBITMAP* bitmap) {
        int firstByte = -1;
        BYTE byte = 0;
        ULONG read = 0;
        if (SUCCEEDED(source->Stream()->Read(&byte, 1, &read)) && read == 1) firstByte = byte;
        Record(firstByte);
        const char* mode = std::getenv("PEEKORA_TEST_HOOK");
        const std::string hook = mode != nullptr ? mode : "solid";
        if (hook == "fail") return E_NOTIMPL;
        if (hook == "throw") throw std::runtime_error("hook failure");
        if (hook == "video") return ReadVideoThumbnail(bitmap);

        const LONG width = static_cast<LONG>(edge);
        const LONG height = static_cast<LONG>(edge / 2 > 0 ? edge / 2 : 1);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        *bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (*bitmap == nullptr) return E_NOTIMPL;
        auto* pixels = static_cast<uint32_t*>(bits);
        for (LONG i = 0; i < width * height; ++i) pixels[i] = 0xFF402010u;
        return S_OK;
    }

    HRESULT ReadVideoThumbnail(HBITMAP* bitmap) {
        if (ResetInput(*source) < 0) return E_NOTIMPL;
        MediaInput input(*source, location, kMediaVideo);
        if (input.Open(false, frameMode) < 0) return E_NOTIMPL;
        bool faulted = false;
        if (input.ReadThumbnail(*this, edge, bitmap, &faulted, false) < 0 || *bitmap == nullptr) {
            if (*bitmap != nullptr) DeleteObject(*bitmap);
            *bitmap = nullptr;
            return E_NOTIMPL;
        }
        return S_OK;
    }

    void Record(int firstByte) {
        const char* path = std::getenv("PEEKORA_TEST_HOOK_LOG");
        if (path == nullptr) return;
        if (FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%s|%u|%d|L=%d E=%d C=%d F=%d R=%d LL=%.2f LU=%.2f EL=%.2f P=%.2f S=%d\n",
                         Narrow(location).c_str(), edge, firstByte, settings.Luminance, settings.Entropy,
                         settings.CoverArt, settings.ForceUpdateL2Cache, settings.MaxRetryCount,
                         settings.LuminanceLowerLimit, settings.LuminanceUpperLimit, settings.EntropyLowerLimit,
                         settings.PositionSeek, settings.ScalingMethod);
            std::fclose(file);
        }
    }
};

}  // namespace

// Reads its settings from the 32-bit view, as the 32-bit handler libraries do.
PEEKORA_COM_SERVER(ServerDescription{CLSID_EngineTestThumb, L"Peekora engine test handler", L".enginetest",
                                     KEY_WOW64_32KEY, &TestThumbnailProvider::Create});
