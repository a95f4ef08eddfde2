// The engine tests' fixture: a private machine root with the test handler library registered,
// its hook calls recorded, and a helper to write media files.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestHandlerIds.h"
#include "peekora_test/TestSupport.h"
#include "platform/platform.h"

#ifndef ENGINE_TEST_HANDLER
#error "ENGINE_TEST_HANDLER names the test handler library"
#endif

namespace peekora_test {

class HandlerFixture : public ::testing::Test {
protected:
    static constexpr const char* kHandlerLibrary = ENGINE_TEST_HANDLER;

    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        hookLog_ = root.File("hook-calls.txt");
        setenv("PEEKORA_TEST_HOOK_LOG", hookLog_.c_str(), 1);
        unsetenv("PEEKORA_TEST_HOOK");
        setenv("PEEKORA_WINDOWS_VERSION", "6.1", 1);
        ASSERT_EQ(S_OK, RegisterHandlerLibrary(kHandlerLibrary));
        bitmapsBefore_ = peekora::LiveBitmapCount();
    }

    void TearDown() override {
        EXPECT_EQ(bitmapsBefore_, peekora::LiveBitmapCount()) << "a bitmap was leaked";
        CoFreeUnusedLibraries();
        CoUninitialize();
        unsetenv("PEEKORA_TEST_HOOK_LOG");
        unsetenv("PEEKORA_TEST_HOOK");
    }

    // The lines the hook recorded: "<location>|<edge>|<first byte>|<settings>".
    std::vector<std::string> HookCalls() const {
        std::vector<std::string> lines;
        std::ifstream in(hookLog_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Writes a file below C:\media and returns its platform path.
    std::wstring MakeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        root.Folder("drive_c/media");
        WriteFileBytes(root.File("drive_c/media/" + name), bytes);
        return L"C:\\media\\" + peekora::FromUtf8(name);
    }

    // Requests a thumbnail of the test class; checks and deletes the bitmap, returning its size.
    HRESULT Request(RequestProtocol via, const std::wstring& path, UINT cx, LONG* width = nullptr,
                    LONG* height = nullptr, uint32_t* firstPixel = nullptr) {
        HBITMAP bitmap = nullptr;
        const HRESULT hr = RequestThumbnail(CLSID_EngineTestThumb, via, path, cx, &bitmap);
        if (bitmap != nullptr) {
            const BitmapFacts facts = DescribeBitmap(bitmap);
            if (width) *width = facts.width;
            if (height) *height = facts.height;
            if (firstPixel && !facts.pixels.empty()) *firstPixel = facts.pixels.front();
            DeleteObject(bitmap);
        }
        return hr;
    }

    TempRoot root;

private:
    std::string hookLog_;
    int bitmapsBefore_ = 0;
};

}  // namespace peekora_test
