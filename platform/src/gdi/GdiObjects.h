// GDI objects owned by the runtime: DIB sections and memory device contexts, each known to a
// table of live objects so that a stale or foreign handle is refused instead of followed.
#pragma once

#include <atomic>
#include <mutex>
#include <unordered_set>

#include "platform/gdi.h"

struct HBITMAP__ {
    static constexpr uint32_t kMagic = 0x44494231;  // "DIB1"
    uint32_t magic = kMagic;
    LONG width = 0;
    LONG height = 0;  // as created: positive for bottom-up rows
    WORD bitsPixel = 32;
    void* bits = nullptr;
    HDC selectedInto = nullptr;
    bool stock = false;
};

struct HDC__ {
    static constexpr uint32_t kMagic = 0x4D444331;  // "MDC1"
    uint32_t magic = kMagic;
    HBITMAP selected = nullptr;
};

namespace peekora::gdi {

class GdiObjects {
public:
    static GdiObjects& Instance();

    std::mutex& Mutex() { return mutex_; }
    // The following expect Mutex() held.
    bool IsBitmap(const void* object) const;
    bool IsDc(const void* object) const;
    void AddBitmap(HBITMAP bitmap);
    void RemoveBitmap(HBITMAP bitmap);
    void AddDc(HDC dc) { dcs_.insert(dc); }
    void RemoveDc(HDC dc) { dcs_.erase(dc); }
    // The 1x1 monochrome bitmap a new device context starts with.
    HBITMAP StockBitmap() { return &stockBitmap_; }

    int LiveBitmaps() const { return liveBitmaps_.load(); }

private:
    GdiObjects();

    std::mutex mutex_;
    std::unordered_set<const void*> bitmaps_;
    std::unordered_set<const void*> dcs_;
    HBITMAP__ stockBitmap_;
    std::atomic<int> liveBitmaps_{0};
};

}  // namespace peekora::gdi
