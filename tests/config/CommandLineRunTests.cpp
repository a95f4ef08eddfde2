// PeekoraConf's unattended association switches, run as a program with no display at all.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "FormatAssociator.h"
#include "pages/CFormatDialog.h"
#include "engine/Identifiers.h"
#include "handlerkeys/RegistryHelpers.h"
#include "peekora_test/TempRoot.h"
#include "platform/com.h"
#include "platform/oleauto.h"
#include "platform/registry.h"
#include "ServerLibraries.h"

namespace peekora_test {
namespace {

using namespace peekora::conf;

struct ToolRun {
    int status = -1;
    std::string errors;
};

// Runs PeekoraConf with `arguments`, without DISPLAY or a Qt platform, collecting stderr.
ToolRun Tool(const std::string& arguments) {
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") +
                                PEEKORA_CONF_DIR + "/PeekoraConf' " + arguments + " 2>&1 >/dev/null";
    ToolRun run;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> chunk;
        while (fgets(chunk.data(), chunk.size(), pipe)) run.errors += chunk.data();
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

class CommandLineRunTest : public RootTest {
protected:
    void SetUp() override { setenv("PEEKORA_MACHINE_ROOT", "", 1); }
    void TearDown() override { unsetenv("PEEKORA_MACHINE_ROOT"); }
};

TEST_F(CommandLineRunTest, RegistersHeadlessAndUnregistersWhatWasThereBefore) {
    const std::wstring theirs = L"{EEEEEEEE-0000-0000-0000-000000000005}";
    const std::wstring mp4Provider = std::wstring(L".mp4\\ShellEx\\") + peekora::kThumbnailProviderKey;
    ASSERT_EQ(peekora::keys::WriteString(HKEY_CLASSES_ROOT, mp4Provider, nullptr, theirs), S_OK);

    // The family word before the switch does not count: video alone.
    ToolRun run = Tool("audio -Register");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(FormatAssociator(VideoFamily()).IsAssociated(L".mp4"));
    EXPECT_FALSE(FormatAssociator(AudioFamily()).IsAssociated(L".mp3"));
    // The handler's class was registered too, so the shell can create it, and so was the Flash
    // control it hosts for .swf: by class, which the Video page looks for, and by ProgID, which
    // the handler creates it by.
    EXPECT_TRUE(peekora::ReadRegistryString(
        HKEY_CLASSES_ROOT, L"CLSID\\" + peekora::GuidToString(peekora::CLSID_ReelThumb) + L"\\InprocServer32", nullptr));
    EXPECT_TRUE(FormatAssociator(VideoFamily()).IsAssociated(L".swf"));
    EXPECT_TRUE(FlashControlRegistered());
    CLSID flash{};
    EXPECT_EQ(CLSIDFromProgID(L"ShockwaveFlash.ShockwaveFlash", &flash), S_OK);

    EXPECT_EQ(Tool("/register audio image").status, 0);
    EXPECT_TRUE(FormatAssociator(AudioFamily()).IsAssociated(L".mp3"));
    EXPECT_TRUE(FormatAssociator(ImageFamily()).IsAssociated(L".png"));

    run = Tool("/unregister");
    EXPECT_EQ(run.status, 0) << run.errors;
    std::wstring restored;
    EXPECT_EQ(peekora::keys::ReadString(HKEY_CLASSES_ROOT, mp4Provider, nullptr, &restored), S_OK);
    EXPECT_EQ(restored, theirs);
    EXPECT_FALSE(FormatAssociator(AudioFamily()).IsAssociated(L".mp3"));
}

TEST_F(CommandLineRunTest, AKeyThatRefusesWritesFailsTheRunAndIsNamed) {
    ASSERT_EQ(peekora::SetKeyWritesRefused(HKEY_CLASSES_ROOT, L".mkv", true), ERROR_SUCCESS);
    const ToolRun run = Tool("/register all");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find(".mkv could not be associated"), std::string::npos) << run.errors;
    EXPECT_TRUE(FormatAssociator(VideoFamily()).IsAssociated(L".avi"));
}

}  // namespace
}  // namespace peekora_test
