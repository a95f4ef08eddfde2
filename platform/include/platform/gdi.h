// GDI: 32-bit device-independent bitmaps owned by the runtime, and memory device contexts.
#pragma once

#include "platform/handles.h"

struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HDC__;
using HDC = HDC__*;
using HGDIOBJ = void*;

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // positive: bottom-up rows; negative: top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

// GetObjectW of a DIB section with this size tells the row order too (dsBmih.biHeight keeps the
// sign it was created with).
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

constexpr UINT OBJ_BITMAP = 7;

extern "C" {
// 32 bits per pixel, BI_RGB only. The pixels are zeroed. No file mapping is supported.
PEEKORA_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                     DWORD offset);
// For a bitmap: fills a BITMAP (size >= sizeof(BITMAP)) and returns the bytes written.
PEEKORA_API int GetObjectW(HANDLE object, int size, void* out);
PEEKORA_API BOOL DeleteObject(HGDIOBJ object);
PEEKORA_API BOOL GdiFlush();
PEEKORA_API HDC CreateCompatibleDC(HDC dc);
// Returns the previously selected bitmap (or a stock placeholder), null on a bad argument.
PEEKORA_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
PEEKORA_API BOOL DeleteDC(HDC dc);
// Only OBJ_BITMAP: the bitmap selected into the device context (the stock one at first).
PEEKORA_API HGDIOBJ GetCurrentObject(HDC dc, UINT type);
}

namespace peekora {
// Bitmaps created and not yet deleted in this process.
PEEKORA_API int LiveBitmapCount();
}  // namespace peekora
