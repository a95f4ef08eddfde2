// peekora-kde-metadata: writes the KDE thumbnail plugin's JSON metadata to the file named by its
// one argument, built at build time from the handlers' file types (engine/FileTypes.h), so that
// the plugin names exactly the MIME types Peekora reads and no list is kept by hand.
//
// Exact MIME types, never a group such as "video/*": KDE's preview job takes a plugin that names
// a file's exact type before any that names its group, which is how KDE's generic plugins and
// the FFmpeg plugin's wildcard entries give way to this one.
#include <cstdio>
#include <set>
#include <string>

#include "engine/FileTypes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: peekora-kde-metadata OUTPUT.json\n");
        return 2;
    }
    std::set<std::string> types;  // sorted and unique, so the file is the same on every build
    for (const peekora::FileType& type : peekora::kFileTypes) {
        if (type.mimeType) types.insert(type.mimeType);
    }
    for (const char* sniffed : peekora::kSniffedMimeTypes) types.insert(sniffed);

    std::string json =
        "{\n"
        "    \"CacheThumbnail\": true,\n"
        "    \"KPlugin\": {\n"
        "        \"Description\": \"Video frames, audio cover art, still pictures and Flash movies by Peekora's "
        "handlers, for the file types associated with them\",\n"
        "        \"MimeTypes\": [";
    const char* separator = "\n";
    for (const std::string& type : types) {
        json += separator;
        json += "            \"" + type + "\"";
        separator = ",\n";
    }
    json +=
        "\n        ],\n"
        "        \"Name\": \"Peekora (video, audio, images)\"\n"
        "    }\n"
        "}\n";

    // Written only when it changed, so that an unchanged list does not rebuild the plugin.
    std::string current;
    if (std::FILE* in = std::fopen(argv[1], "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) current.append(buffer, n);
        std::fclose(in);
    }
    if (current == json) return 0;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(json.data(), 1, json.size(), out) != json.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "peekora-kde-metadata: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
