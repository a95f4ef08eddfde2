// The table of live GDI objects.
#include "gdi/GdiObjects.h"

namespace peekora::gdi {

GdiObjects& GdiObjects::Instance() {
    static GdiObjects* objects = new GdiObjects;  // outlives every module that may free bitmaps at exit
    return *objects;
}

GdiObjects::GdiObjects() {
    stockBitmap_.width = 1;
    stockBitmap_.height = 1;
    stockBitmap_.bitsPixel = 1;
    stockBitmap_.stock = true;
}

bool GdiObjects::IsBitmap(const void* object) const {
    return object == &stockBitmap_ || bitmaps_.count(object) != 0;
}

bool GdiObjects::IsDc(const void* object) const {
    return dcs_.count(object) != 0;
}

void GdiObjects::AddBitmap(HBITMAP bitmap) {
    bitmaps_.insert(bitmap);
    ++liveBitmaps_;
}

void GdiObjects::RemoveBitmap(HBITMAP bitmap) {
    if (bitmaps_.erase(bitmap)) --liveBitmaps_;
}

}  // namespace peekora::gdi
