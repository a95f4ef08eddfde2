// Writing a thumbnail bitmap to a PNG file.
#pragma once

#include <string>

#include "platform/gdi.h"

// Writes the 32-bit bitmap as an 8-bit RGBA PNG, top row first (a bitmap with a positive
// height stores its rows bottom-up). Returns false with a reason when it cannot.
bool WriteBitmapPng(HBITMAP bitmap, const std::string& path, std::string* error);
