// Muting the wave mapper while Flash movies are rendered, counted per process: the first holder
// saves the volume and sets it to 0, the last one puts the saved volume back, so renderers on
// several threads never leave the sound off. Nothing is muted (or restored) when the volume
// cannot be read.
#pragma once

#include "platform/wintypes.h"

class WaveMute {
public:
    WaveMute();
    ~WaveMute();
    WaveMute(const WaveMute&) = delete;
    WaveMute& operator=(const WaveMute&) = delete;
};
