// The process-wide right-to-left flag: set when the chosen display language is Arabic without a
// country (0x0001). Message boxes then read right to left and are aligned right; tooltip texts
// start with a line feed and tooltip titles end with ":". The application itself is never mirrored.
#pragma once

#include <cstdint>

namespace peekora::conf {

bool RightToLeft();
void SetRightToLeft(bool rightToLeft);
// The flag for a language chosen from the language list.
inline bool IsRightToLeftLanguage(uint16_t id) {
    return id == 0x0001;
}

}  // namespace peekora::conf
