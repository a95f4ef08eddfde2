// Recognises a still-picture format from a stream's bytes and names it as a format hint.
#pragma once

#include <string>

#include "platform/objidl.h"

// "image.tif", "image.pcx", "image.gif", "image.png", "image.bmp", "image.jpg", "image.tga"
// or "image.unk". The stream is always left at offset 0.
std::wstring GuessImageLocation(IStream* stream);
