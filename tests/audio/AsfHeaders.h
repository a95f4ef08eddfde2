// ASF header objects built byte by byte: WM/Picture attributes in the extended content
// description and in the metadata objects of a header extension, with honest or lying lengths.
#pragma once

#include <string>
#include <vector>

#include "ByteStreams.h"

namespace peekora_test {

namespace asf {

inline Bytes Hex(const char* hex) {
    Bytes out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

inline const Bytes kHeader = Hex("3026B2758E66CF11A6D900AA0062CE6C");
inline const Bytes kContentDescription = Hex("40A4D0D207E3D21197F000A0C95EA850");
inline const Bytes kHeaderExtension = Hex("B503BF5F2EA9CF118EE300C00C205365");
inline const Bytes kMetadata = Hex("EACBF8C5AF5B77488467AA8C44FA4CCA");
inline const Bytes kMetadataLibrary = Hex("941C23449894D149A1411D134E457054");
inline const Bytes kData = Hex("3626B2758E66CF11A6D900AA0062CE6C");

inline Bytes Le16(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
inline Bytes Le64(uint64_t v) {
    return Cat({Le32(static_cast<uint32_t>(v)), Le32(static_cast<uint32_t>(v >> 32))});
}

// UTF-16LE with a terminating zero unit.
inline Bytes Wide(const std::string& text) {
    Bytes out;
    for (char c : text) out.insert(out.end(), {static_cast<uint8_t>(c), 0});
    out.insert(out.end(), {0, 0});
    return out;
}

// A WM/Picture value; `declared` lies about the data size when set.
inline Bytes PictureValue(const Bytes& data, uint8_t type = 3, const std::string& mime = "image/jpeg",
                          int64_t declared = -1) {
    return Cat({Bytes{type}, Le32(static_cast<uint32_t>(declared < 0 ? data.size() : declared)), Wide(mime),
                Wide("desc"), data});
}

struct Attribute {
    std::string name;
    uint16_t type;  // 1: byte array
    Bytes value;
};

inline Bytes Object(const Bytes& guid, const Bytes& content) {
    return Cat({guid, Le64(24 + content.size()), content});
}

inline Bytes ContentDescription(const std::vector<Attribute>& attributes) {
    Bytes content = Le16(static_cast<uint16_t>(attributes.size()));
    for (const Attribute& a : attributes) {
        const Bytes name = Wide(a.name);
        content = Cat({content, Le16(static_cast<uint16_t>(name.size())), name, Le16(a.type),
                       Le16(static_cast<uint16_t>(a.value.size())), a.value});
    }
    return Object(kContentDescription, content);
}

// A metadata or metadata-library object (`guid`).
inline Bytes Metadata(const Bytes& guid, const std::vector<Attribute>& attributes) {
    Bytes content = Le16(static_cast<uint16_t>(attributes.size()));
    for (const Attribute& a : attributes) {
        const Bytes name = Wide(a.name);
        content = Cat({content, Le16(0), Le16(0), Le16(static_cast<uint16_t>(name.size())), Le16(a.type),
                       Le32(static_cast<uint32_t>(a.value.size())), name, a.value});
    }
    return Object(guid, content);
}

inline Bytes HeaderExtension(const Bytes& objects) {
    return Object(kHeaderExtension, Cat({Hex("11D2D3ABBAA9CF118EE600C00C205365"), Le16(6),
                                         Le32(static_cast<uint32_t>(objects.size())), objects}));
}

// The header object holding `objects` (counted as `count` when set).
inline Bytes Header(const std::vector<Bytes>& objects, int64_t count = -1) {
    Bytes body;
    for (const Bytes& o : objects) body = Cat({body, o});
    return Object(kHeader, Cat({Le32(static_cast<uint32_t>(count < 0 ? objects.size() : count)), Bytes{1, 2}, body}));
}

}  // namespace asf

}  // namespace peekora_test
