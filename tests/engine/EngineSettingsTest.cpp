// Engine settings: defaults, conversions, values that count as absent, and the registry view
// each library reads (directly, and through a handler object's LoadSettings).
#include "HandlerFixture.h"
#include "engine/EngineSettings.h"

namespace peekora_test {

class EngineSettingsTest : public HandlerFixture {};

// Fields are set to values other than the defaults first, to show that a failed read still
// overwrites every field with its default.
TEST_F(EngineSettingsTest, AMissingKeyGivesEveryDefaultAndNoLog) {
    EngineSettings settings;
    settings.Luminance = false;
    settings.MaxRetryCount = 3;
    EXPECT_FALSE(ReadEngineSettings(KEY_WOW64_64KEY, &settings));
    EXPECT_TRUE(settings.Luminance && settings.Entropy && settings.CoverArt);
    EXPECT_FALSE(settings.ForceUpdateL2Cache);
    EXPECT_EQ(50, settings.MaxRetryCount);
    EXPECT_DOUBLE_EQ(0.4, settings.LuminanceLowerLimit);
    EXPECT_DOUBLE_EQ(0.8, settings.LuminanceUpperLimit);
    EXPECT_DOUBLE_EQ(0.2, settings.EntropyLowerLimit);
    EXPECT_DOUBLE_EQ(0.33, settings.PositionSeek);
    EXPECT_EQ(2, settings.ScalingMethod);
}

TEST_F(EngineSettingsTest, ValuesAreConvertedAsStored) {
    // Booleans are true for any value other than zero, so 7 and 2 read as true. MaxRetryCount is
    // reinterpreted as signed, so 0xFFFFFFFF reads as -1. The limits and PositionSeek are
    // hundredths with no range check: 40 gives 0.4, 150 gives 1.5, and 0 gives 0.0 rather than the
    // default.
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::Luminance.name, 0);
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::Entropy.name, 7);
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::CoverArt.name, 0);
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::ForceUpdateL2Cache.name, 2);
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::MaxRetryCount.name, 0xFFFFFFFF);
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::LuminanceLowerLimit.name, 40);
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::LuminanceUpperLimit.name, 0);
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::EntropyLowerLimit.name, 0xFFFFFFFF);
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::PositionSeek.name, 150);
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::ScalingMethod.name, 16);
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::Debug.name, 1);
    EngineSettings settings;
    EXPECT_TRUE(ReadEngineSettings(KEY_WOW64_64KEY, &settings));
    EXPECT_FALSE(settings.Luminance);
    EXPECT_TRUE(settings.Entropy);
    EXPECT_FALSE(settings.CoverArt);
    EXPECT_TRUE(settings.ForceUpdateL2Cache);
    EXPECT_EQ(-1, settings.MaxRetryCount);
    EXPECT_DOUBLE_EQ(0.4, settings.LuminanceLowerLimit);
    EXPECT_DOUBLE_EQ(0.0, settings.LuminanceUpperLimit);
    EXPECT_DOUBLE_EQ(4294967295.0 / 100.0, settings.EntropyLowerLimit);
    EXPECT_DOUBLE_EQ(1.5, settings.PositionSeek);
    EXPECT_EQ(16, settings.ScalingMethod);
    // The other view has none of it.
    EXPECT_FALSE(ReadEngineSettings(KEY_WOW64_32KEY, &settings));
    EXPECT_EQ(50, settings.MaxRetryCount);
}

// Only some single flags are kept: 1, 4 and 1024. Zero, two bits such as 3, other single bits such
// as 8, 2048 and the top bit, and all bits set all read as the default 2.
TEST_F(EngineSettingsTest, ScalingMethodMustBeOneAlgorithmFlag) {
    struct Case {
        DWORD stored;
        int32_t read;
    };
    for (const Case& c : {Case{1, 1}, Case{4, 4}, Case{1024, 1024}, Case{0, 2}, Case{3, 2}, Case{8, 2}, Case{2048, 2},
                          Case{0x80000000u, 2}, Case{0xFFFFFFFFu, 2}}) {
        SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::ScalingMethod.name, c.stored);
        EngineSettings settings;
        ReadEngineSettings(KEY_WOW64_64KEY, &settings);
        EXPECT_EQ(c.read, settings.ScalingMethod) << c.stored;
    }
}

// Values of 0, 1 or 3 bytes, and 8-byte QWORDs, are ignored. The defaults stay in place, and the
// read returns false even though the Debug bytes are not zero.
TEST_F(EngineSettingsTest, ValuesOfTheWrongSizeCountAsAbsent) {
    const uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        DWORD size;
        DWORD type;
    };
    for (const Case& c : {Case{"empty", 0, REG_BINARY}, Case{"one byte", 1, REG_BINARY},
                          Case{"three bytes", 3, REG_BINARY}, Case{"eight bytes", 8, REG_QWORD}}) {
        SetEngineValue(KEY_WOW64_64KEY, peekora::setting::MaxRetryCount.name, c.type, bytes, c.size);
        SetEngineValue(KEY_WOW64_64KEY, peekora::setting::Luminance.name, c.type, bytes, c.size);
        SetEngineValue(KEY_WOW64_64KEY, peekora::setting::Debug.name, c.type, "\1\1\1\1\1\1\1\1", c.size);
        EngineSettings settings;
        EXPECT_FALSE(ReadEngineSettings(KEY_WOW64_64KEY, &settings)) << c.name;
        EXPECT_EQ(50, settings.MaxRetryCount) << c.name;
        EXPECT_TRUE(settings.Luminance) << c.name;
    }
    // Four bytes of another type are taken as a number.
    SetEngineValue(KEY_WOW64_64KEY, peekora::setting::MaxRetryCount.name, REG_BINARY, "\7\0\0\0", 4);
    EngineSettings settings;
    ReadEngineSettings(KEY_WOW64_64KEY, &settings);
    EXPECT_EQ(7, settings.MaxRetryCount);
}

TEST_F(EngineSettingsTest, AHandlerObjectLoadsItsLibrarysViewWhenInitialised) {
    // The test handler is a 32-bit-view library: the native view's values are not its own.
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::MaxRetryCount.name, 9);
    // Through the handler, 0xFFFFFFFF reads as R=-1, 40 as LL=0.40 and 150 as P=1.50. The stored 3
    // has two bits set, so S falls back to 2.
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::MaxRetryCount.name, 0xFFFFFFFF);
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Luminance.name, 0);
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::LuminanceLowerLimit.name, 40);
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::PositionSeek.name, 150);
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::ScalingMethod.name, 3);
    const std::wstring path = MakeFile("clip.bin", {1});
    for (RequestProtocol via : {RequestProtocol::NamedStream, RequestProtocol::Item, RequestProtocol::Path}) {
        // Each protocol sends its request with a different size.
        ASSERT_EQ(S_OK, Request(via, path, 20 + static_cast<int>(via))) << ProtocolName(via);
    }
    const auto calls = HookCalls();
    // One hook call is recorded for each of the three requests.
    ASSERT_EQ(3u, calls.size());
    for (const std::string& call : calls) {
        // R=-1 shows that the native view's 9 was not read. LU and EL keep their defaults because
        // they were not set in the 32-bit view.
        EXPECT_NE(std::string::npos, call.find("|L=0 E=1 C=1 F=0 R=-1 LL=0.40 LU=0.80 EL=0.20 P=1.50 S=2")) << call;
    }
}

}  // namespace peekora_test
