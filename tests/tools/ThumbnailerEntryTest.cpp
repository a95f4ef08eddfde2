// The desktop thumbnailer entry against the file-type table and the MIME database the desktop
// reads once Peekora is installed (the system's shared-mime-info database plus Peekora's own
// definitions): every type it lists is a canonical name the desktop matches, it lists exactly the
// table's types, and the table covers every file-name pattern of those types.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/FileTypes.h"
#include "platform/fileapi.h"

namespace peekora_test {
namespace {

constexpr const char* kMimeFolder = "/usr/share/mime";

// Patterns of the listed types that are deliberately not associated, and why.
const std::map<std::string, std::string> kLeftOut = {
    {"*.ass", "subtitles: the database files them under audio/aac too, but they hold no sound"},
    {"*.bdmv", "Blu-ray index file, no pictures in it"},
    {"*.bk2", "Bink 2 video, which FFmpeg does not decode"},
    {"*.bdm", "Blu-ray index file, no pictures in it"},
    {"*.clpi", "Blu-ray clip information, no pictures in it"},
    {"*.cpi", "Blu-ray clip information, no pictures in it"},
    {"*.mpl", "Blu-ray playlist, no pictures in it"},
    {"*.mpls", "Blu-ray playlist, no pictures in it"},
    {"*.spl", "FutureSplash movie: the handler takes its Flash route for .swf names only"},
};

std::map<std::string, std::string> EntryKeys() {
    std::ifstream in(PEEKORA_THUMBNAILER_ENTRY);
    std::map<std::string, std::string> keys;
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

std::set<std::string> Split(const std::string& list) {
    std::set<std::string> items;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ';');) {
        if (!item.empty()) items.insert(item);
    }
    return items;
}

// Peekora's own definitions: type -> its glob patterns, and the types they define themselves
// (with a comment of their own) rather than give further patterns.
struct OwnDefinitions {
    std::map<std::string, std::set<std::string>> globs;
    std::set<std::string> defined;
};

OwnDefinitions ReadOwnDefinitions() {
    std::ifstream in(PEEKORA_MIME_DEFINITIONS);
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    OwnDefinitions own;
    static const std::regex block(R"re(<mime-type type="([^"]+)">([\s\S]*?)</mime-type>)re");
    static const std::regex glob(R"re(<glob pattern="([^"]+)")re");
    for (std::sregex_iterator it(xml.begin(), xml.end(), block), end; it != end; ++it) {
        const std::string type = (*it)[1];
        const std::string body = (*it)[2];
        if (body.find("<comment>") != std::string::npos) own.defined.insert(type);
        for (std::sregex_iterator g(body.begin(), body.end(), glob); g != end; ++g) own.globs[type].insert((*g)[1]);
    }
    return own;
}

// type -> its glob patterns, from the database's globs2 file ("weight:type:pattern[:flags]") and
// Peekora's own definitions.
std::map<std::string, std::set<std::string>> Globs() {
    std::ifstream in(std::string(kMimeFolder) + "/globs2");
    std::map<std::string, std::set<std::string>> globs = ReadOwnDefinitions().globs;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string weight, type, pattern;
        std::getline(fields, weight, ':');
        std::getline(fields, type, ':');
        std::getline(fields, pattern, ':');
        globs[type].insert(pattern);
    }
    return globs;
}

class ThumbnailerEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(std::string(kMimeFolder) + "/globs2")) {
            GTEST_SKIP() << "no MIME database in " << kMimeFolder << " (shared-mime-info is not installed)";
        }
    }
};

TEST_F(ThumbnailerEntryTest, ListsExactlyTheTableTypesByTheirCanonicalNames) {
    const auto keys = EntryKeys();
    ASSERT_TRUE(keys.count("MimeType"));
    const std::set<std::string> listed = Split(keys.at("MimeType"));

    std::set<std::string> expected(std::begin(peekora::kSniffedMimeTypes), std::end(peekora::kSniffedMimeTypes));
    for (const auto& type : peekora::kFileTypes) {
        if (type.mimeType) expected.insert(type.mimeType);
    }
    EXPECT_EQ(listed, expected);

    // A canonical type has its own definition file; an alias has none and matches no file. A type
    // Peekora defines must not be one the system already has, under that name or another.
    const OwnDefinitions own = ReadOwnDefinitions();
    EXPECT_FALSE(own.defined.empty());
    for (const auto& type : listed) {
        const bool system = std::filesystem::exists(std::string(kMimeFolder) + "/" + type + ".xml");
        EXPECT_TRUE(system || own.defined.count(type)) << type << " is not a canonical type of the MIME database";
    }
    // The shared database's own source, not the compiled database, which holds Peekora's types
    // too once Peekora is installed.
    std::ifstream shared(std::string(kMimeFolder) + "/packages/freedesktop.org.xml");
    std::stringstream sharedText;
    sharedText << shared.rdbuf();
    for (const auto& type : own.defined) {
        EXPECT_EQ(sharedText.str().find("type=\"" + type + "\""), std::string::npos)
            << type << " is already a type or an alias of the shared MIME database";
        EXPECT_TRUE(listed.count(type)) << type << " is defined but not listed";
    }
    EXPECT_EQ(keys.at("TryExec"), "peekora-shell");
    EXPECT_NE(keys.at("Exec").find("--by-content"), std::string::npos) << keys.at("Exec");
}

TEST_F(ThumbnailerEntryTest, EveryPatternOfTheListedTypesIsAssociatedAndEveryMappingIsTrue) {
    const auto globs = Globs();
    std::set<std::string> extensions;
    for (const auto& type : peekora::kFileTypes) {
        extensions.insert(peekora::ToUtf8(type.extension));
        if (!type.mimeType) continue;
        // The table's type is one the database gives to that extension.
        const auto found = globs.find(type.mimeType);
        ASSERT_NE(found, globs.end()) << type.mimeType;
        EXPECT_TRUE(found->second.count("*" + peekora::ToUtf8(type.extension)))
            << peekora::ToUtf8(type.extension) << " is not a pattern of " << type.mimeType;
    }
    for (const auto& listed : Split(EntryKeys()["MimeType"])) {
        const auto found = globs.find(listed);
        if (found == globs.end()) continue;  // recognised by content only
        for (const auto& pattern : found->second) {
            // Only plain "*.ext" patterns name an extension.
            if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0 ||
                pattern.find_first_of("*?[", 2) != std::string::npos) {
                continue;
            }
            if (kLeftOut.count(pattern)) continue;
            EXPECT_TRUE(extensions.count(pattern.substr(1))) << pattern << " of " << listed << " is not associated";
        }
    }
}

}  // namespace
}  // namespace peekora_test
