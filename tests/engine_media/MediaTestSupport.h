// Shared pieces of the media tests: a handler object with trivial hooks, a media input opened
// over a file the way a processing hook opens it, and small picture helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/MediaInput.h"
#include "engine/MediaSource.h"
#include "engine/ThumbnailProvider.h"
#include "peekora_test/MediaFixtures.h"
#include "peekora_test/TempRoot.h"
#include "platform/fileapi.h"

namespace peekora_test {

extern const CLSID kTestClassId;

// A handler object whose hooks do nothing: the reading loop only needs its state, which the
// tests set directly.
class TestProvider final : public ThumbnailProvider {
public:
    TestProvider() : ThumbnailProvider(kTestClassId) {}
    void GuessLocation(IStream*, std::wstring& location) override { location = L"video.test"; }
    ProcessingResult MakeThumbnail(HBITMAP*) override { return ProcessingResult::FromHResult(E_NOTIMPL); }

    using ThumbnailProvider::frameMode;
    using ThumbnailProvider::location;
    using ThumbnailProvider::orientation;
    using ThumbnailProvider::settings;
};

struct ProviderDeleter {
    void operator()(TestProvider* provider) const { provider->Release(); }
};
using ProviderPtr = std::unique_ptr<TestProvider, ProviderDeleter>;
inline ProviderPtr MakeProvider() {
    return ProviderPtr(new TestProvider());
}

// A source over a file and a media input made on it, as the processing hooks make them.
struct OpenedInput {
    OpenedInput(const std::string& path, MediaKind kind, std::wstring name = L"")
        : source(ComPtr<IStream>::Adopt(CreateFile2ShellStream(peekora::FromUtf8(path)))) {
        reset = ResetInput(source);
        input = std::make_unique<MediaInput>(source, name.empty() ? peekora::FromUtf8(path) : name, kind);
    }
    int32_t Open(bool coverArt = true) { return input->Open(coverArt, frameMode); }

    MediaSource source;
    int reset = 0;
    bool frameMode = false;
    std::unique_ptr<MediaInput> input;
};

// A test with its own machine root and the diagnostic log captured.
class MediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.CaptureDebugOutput();
        ApplyDebugSetting(true);
    }
    void TearDown() override { ApplyDebugSetting(false); }
    std::string Fixture(const std::string& name, const std::string& ffmpegArgs) {
        return MakeMediaFixture(root.Path(), name, ffmpegArgs);
    }

    TempRoot root;
};

// One BGRA pixel as stored: blue in the lowest byte.
constexpr uint32_t Bgra(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return uint32_t{b} | (uint32_t{g} << 8) | (uint32_t{r} << 16) | (uint32_t{a} << 24);
}

}  // namespace peekora_test
