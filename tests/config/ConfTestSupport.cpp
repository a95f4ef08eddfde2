// Shared test support of the configuration tool's tests.
#include "ConfTestSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace peekora_test {

// Built once on first call by the static lambda; setenv with overwrite 0 keeps any platform
// already set in the environment, and argc and argv are static because QApplication keeps
// references to them for its whole life.
QApplication& App() {
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "config_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *application;
}

void MakeSatellite(const std::string& folder, const std::string& file, uint16_t language,
                   const std::map<int, std::string>& strings) {
    const std::string source = folder + "/" + file + ".source";
    std::filesystem::create_directories(source);
    {
        std::ofstream version(source + "/version.txt");
        char text[32];
        // The language is written as four hex digits, e.g. 0x040C gives "Translation 0x040C 1200".
        std::snprintf(text, sizeof text, "Translation 0x%04X 1200\n", language);
        version << text;
        std::ofstream table(source + "/strings.txt");
        for (const auto& [number, value] : strings) {
            std::string escaped;
            // A newline becomes backslash-n, and quotes and backslashes get a leading backslash,
            // e.g. a"b becomes a\"b.
            for (char c : value) {
                if (c == '\n') {
                    escaped += "\\n";
                } else if (c == '"' || c == '\\') {
                    escaped += '\\';
                    escaped += c;
                } else {
                    escaped += c;
                }
            }
            table << number << " \"" << escaped << "\"\n";
        }
        std::ofstream qrc(source + "/satellite.qrc");
        qrc << "<RCC><qresource prefix=\"/peekora/res\"><file>version.txt</file><file>strings.txt</file>"
               "</qresource></RCC>\n";
    }
    const std::string command =
        std::string("'") + PEEKORA_RCC + "' --binary -o '" + folder + "/" + file + "' '" + source + "/satellite.qrc'";
    // Being an ASSERT in a void function, a non-zero rcc status fails the test and returns at
    // once.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::optional<DWORD> ReadViewDword(const wchar_t* subKey, const wchar_t* name, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0, size = sizeof value;
    // size is four bytes, so a value larger than a DWORD fails the query and gives nullopt.
    const LONG result = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    // The key is closed before the result is checked, so it is closed on both paths.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return std::nullopt;
    return value;
}

void ConfTest::SetUp() {
    App();
    peekora::conf::SetRightToLeft(false);
    // Each box is recorded, and the answer is whatever answer_ holds when the box is shown, so
    // tests set it before clicking.
    peekora::conf::SetBoxPresenter([this](const peekora::conf::BoxRequest& request) {
        boxes_.push_back(request);
        return answer_;
    });
}

void ConfTest::TearDown() {
    // Clearing the presenter stops the lambda, which captures this, from outliving the fixture.
    peekora::conf::SetBoxPresenter({});
    peekora::conf::SetRightToLeft(false);
}

peekora::conf::ProgramLocation ConfTest::ShippedLocation() const {
    peekora::conf::ProgramLocation location;
    location.programName = QStringLiteral("PeekoraConf");
    location.satelliteFolder = QString::fromUtf8(PEEKORA_CONF_DIR);
    location.libraryFolder = QString::fromStdString(root_.Folder("lib"));
    return location;
}

peekora::conf::ProgramLocation ConfTest::EmptyLocation() const {
    peekora::conf::ProgramLocation location = ShippedLocation();
    location.satelliteFolder = QString::fromStdString(root_.Folder("satellites"));
    return location;
}

}  // namespace peekora_test
