// What a control's host needs of the runtime: BSTR strings, class identifiers by ProgID, window
// classes and windows with their messages, the wave-out volume, and the bitmap selected into a
// device context with its row order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peekora_test/TestSupport.h"
#include "platform/gdi.h"
#include "platform/oleauto.h"
#include "platform/registry.h"
#include "platform/unique.h"
#include "platform/waveout.h"
#include "platform/window.h"

namespace peekora_test {
namespace {

// A BSTR carries its own length, so SysAllocStringLen copies the embedded zero and SysStringLen
// reports 3, not 1.
TEST(Bstr, KeepsItsLengthAndEmbeddedZeros) {
    const wchar_t text[] = {L'a', L'\0', L'b'};
    peekora::UniqueBstr string(SysAllocStringLen(text, 3));
    ASSERT_TRUE(string);
    EXPECT_EQ(SysStringLen(string.Get()), 3u);
    EXPECT_EQ(string.Get()[2], L'b');
    // There is still a terminating zero one past the length, so the string also reads as C text.
    EXPECT_EQ(string.Get()[3], L'\0');
    peekora::UniqueBstr copied(SysAllocString(L"Transparent"));
    EXPECT_EQ(SysStringLen(copied.Get()), 11u);
    EXPECT_STREQ(copied.Get(), L"Transparent");
    // SysAllocString(nullptr) yields a valid empty string, not null.
    peekora::UniqueBstr empty(SysAllocString(nullptr));
    ASSERT_TRUE(empty);
    EXPECT_EQ(SysStringLen(empty.Get()), 0u);
    // Length and free both accept null.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

// Fixture that writes default values of keys under HKEY_CLASSES_ROOT for the ProgID lookups.
class ProgIdTest : public RootTest {
protected:
    void Write(const std::wstring& key, const std::wstring& text) {
        peekora::UniqueHKey opened;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, opened.Put(),
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(opened.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    }
};

// Thing.Control has no CLSID key of its own: its CurVer names Thing.Control.3, whose CLSID is
// returned.
TEST_F(ProgIdTest, FindsTheClassDirectlyOrThroughCurVer) {
    const std::wstring clsid = L"{D27CDB6E-AE6D-11CF-96B8-444553540000}";
    Write(L"Thing.Control.3\\CLSID", clsid);
    Write(L"Thing.Control\\CurVer", L"Thing.Control.3");
    Write(L"Broken.Control\\CLSID", L"not a class");
    // Lookup ignores case, a missing ProgID gives REGDB_E_CLASSNOTREG, and a CLSID value that does
    // not parse or an empty name gives CO_E_CLASSSTRING.
    const struct Case {
        const wchar_t* progId;
        HRESULT result;
    } cases[] = {{L"Thing.Control.3", S_OK},
                 {L"thing.control", S_OK},
                 {L"Missing.Control", REGDB_E_CLASSNOTREG},
                 {L"Broken.Control", CO_E_CLASSSTRING},
                 {L"", CO_E_CLASSSTRING}};
    for (const Case& c : cases) {
        SCOPED_TRACE(peekora::ToUtf8(c.progId));
        CLSID found{};
        EXPECT_EQ(CLSIDFromProgID(c.progId, &found), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(peekora::GuidToString(found), clsid);
        }
    }
}

// A window procedure that records what it was sent.
struct Seen {
    // Every message in the order it arrived, so tests can check the exact sequence.
    std::vector<UINT> messages;
    // The window name taken from CREATESTRUCTW at WM_CREATE.
    std::wstring createdName;
    // lParam of the last WM_SIZE: width in the low word, height in the high word.
    LPARAM lastSize = 0;
};
// A global because the procedure has no per-window data; WindowTest points it at its own Seen for
// each test and clears it afterwards.
Seen* seen = nullptr;
// When true, WM_CREATE returns -1, which makes CreateWindowExW fail.
bool refuseCreation = false;

LRESULT RecordingProcedure(HWND, UINT message, WPARAM, LPARAM lParam) {
    seen->messages.push_back(message);
    if (message == WM_CREATE) {
        seen->createdName = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpszName;
        return refuseCreation ? -1 : 0;
    }
    if (message == WM_SIZE) seen->lastSize = lParam;
    // Every other message returns 42, so a SendMessageW result shows the procedure ran.
    return 42;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        seen = &seen_;
        refuseCreation = false;
        windowsBefore_ = peekora::LiveWindowCount();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = RecordingProcedure;
        windowClass.lpszClassName = L"PeekoraTestWindow";
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        // Registering the same class a second time fails with ERROR_CLASS_ALREADY_EXISTS.
        EXPECT_EQ(RegisterClassExW(&windowClass), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    }
    void TearDown() override {
        // The lowercase name works because class names match without regard to case.
        EXPECT_TRUE(UnregisterClassW(L"peekoratestwindow", nullptr));
        // Every window a test created must have been destroyed.
        EXPECT_EQ(peekora::LiveWindowCount(), windowsBefore_);
        seen = nullptr;
    }
    Seen seen_;
    int windowsBefore_ = 0;
};

TEST_F(WindowTest, CreateSizeSendAndDestroy) {
    HWND window = CreateWindowExW(0, L"PeekoraTestWindow", L"Some.ProgID", 0, 0, 0, 64, 48, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(seen_.createdName, L"Some.ProgID");
    RECT rect{};
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.right, 64);
    EXPECT_EQ(rect.bottom, 48);
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 256, 186, SWP_NOMOVE | SWP_NOZORDER));
    // WM_SIZE packs width 256 into the low word and height 186 into the high word.
    EXPECT_EQ(seen_.lastSize, 256 | (186 << 16));
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.right, 256);
    EXPECT_EQ(rect.bottom, 186);
    const UINT custom = RegisterWindowMessageW(L"WM_SOMETHING");
    // Registered message numbers start at 0xC000, and the same name in another case returns the
    // same number.
    EXPECT_GE(custom, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(L"wm_something"), custom);
    EXPECT_EQ(SendMessageW(window, custom, 0, 0), 42);
    EXPECT_FALSE(UnregisterClassW(L"PeekoraTestWindow", nullptr)) << "a window of the class is alive";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(seen_.messages.back(), WM_DESTROY);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    // A destroyed handle reaches no procedure, so the send returns 0.
    EXPECT_EQ(SendMessageW(window, custom, 0, 0), 0);
}

TEST_F(WindowTest, ProcedureRefusingCreationLeavesNoWindow) {
    refuseCreation = true;
    EXPECT_EQ(CreateWindowExW(0, L"PeekoraTestWindow", L"", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // A refused creation still gets WM_DESTROY after WM_CREATE and leaves no window behind.
    EXPECT_EQ(seen_.messages, (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(WaveOut, VolumeIsKeptPerProcessAndCanBeMadeToFail) {
    const HWAVEOUT mapper = peekora::WaveMapperDevice();
    DWORD volume = 0;
    ASSERT_EQ(waveOutGetVolume(mapper, &volume), MMSYSERR_NOERROR);
    const DWORD original = volume;
    // The value set through the mapper is what WaveOutVolume reports.
    ASSERT_EQ(waveOutSetVolume(mapper, 0x80008000), MMSYSERR_NOERROR);
    EXPECT_EQ(peekora::WaveOutVolume(), 0x80008000u);
    // While failing, both calls return MMSYSERR_NODRIVER and the stored volume stays unchanged.
    peekora::SetWaveOutFailing(true);
    EXPECT_EQ(waveOutGetVolume(mapper, &volume), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveOutSetVolume(mapper, 0), MMSYSERR_NODRIVER);
    peekora::SetWaveOutFailing(false);
    EXPECT_EQ(peekora::WaveOutVolume(), 0x80008000u);
    // Restores the volume read at the start.
    waveOutSetVolume(mapper, original);
}

TEST(GdiCurrentObject, GivesTheSelectedBitmapAndItsRowOrder) {
    const int before = peekora::LiveBitmapCount();
    peekora::UniqueHDC dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    // A new memory DC already has a stock bitmap selected; it is kept so its restoration can be
    // checked.
    HGDIOBJ stock = GetCurrentObject(dc.Get(), OBJ_BITMAP);
    EXPECT_NE(stock, nullptr);
    // A positive height is a bottom-up DIB and a negative one is top-down; dsBmih keeps the sign
    // while dsBm reports the magnitude 4.
    for (LONG height : {4, -4}) {
        SCOPED_TRACE(height);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        peekora::UniqueHBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        ASSERT_TRUE(bitmap);
        HGDIOBJ previous = SelectObject(dc.Get(), bitmap.Get());
        EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BITMAP), bitmap.Get());
        // Only OBJ_BITMAP is answered; any other type gives null.
        EXPECT_EQ(GetCurrentObject(dc.Get(), 1), nullptr) << "only bitmaps";
        DIBSECTION section{};
        ASSERT_EQ(GetObjectW(bitmap.Get(), sizeof section, &section), static_cast<int>(sizeof section));
        EXPECT_EQ(section.dsBmih.biHeight, height);
        EXPECT_EQ(section.dsBm.bmHeight, 4);
        EXPECT_EQ(section.dsBm.bmBits, bits);
        // Reselecting the previous bitmap lets UniqueHBitmap delete a bitmap that is no longer
        // selected.
        SelectObject(dc.Get(), previous);
    }
    EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BITMAP), stock);
    // The DC is deleted before counting, so every bitmap made in the loop must be gone by then.
    dc.Reset();
    EXPECT_EQ(peekora::LiveBitmapCount(), before);
}

}  // namespace
}  // namespace peekora_test
