// The renderer's steps, in the order the control needs them: host window and control,
// properties, movie, placement, frame count, then the frame loop. Every interface obtained is
// held by a ComPtr and released when Render returns; the window and the memory device context
// live until the renderer goes.
#include "FlashRenderer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <exception>

#include "File2FlashStream.h"
#include "engine/FrameImage.h"
#include "engine/Log.h"
#include "engine/QualityGate.h"
#include "engine/ThumbnailDib.h"

namespace {

constexpr const wchar_t* kFlashProgId = L"ShockwaveFlash.ShockwaveFlash";
constexpr int kScaleExactFit = 2;

// value owns the BSTR for the put call; an allocation failure is reported instead of passing a
// null string.
HRESULT PutText(IShockwaveFlash* flash, HRESULT (IShockwaveFlash::*put)(BSTR), const wchar_t* text) {
    peekora::UniqueBstr value(SysAllocString(text));
    if (!value) return E_OUTOFMEMORY;
    return (flash->*put)(value.Get());
}

}  // namespace

const wchar_t* FlashQuality(int32_t scalingMethod) {
    switch (scalingMethod) {
        case 1:   // fast bilinear
        case 16:  // nearest neighbour
            return L"Low";
        case 2:   // bilinear
        case 64:  // luma bicubic, chroma bilinear
            return L"Medium";
        default:
            return L"High";
    }
}

void FitMovieSize(int32_t movieWidth, int32_t movieHeight, int32_t* width, int32_t* height) {
    // A nonpositive size, as left by an unparsed header, keeps the square edge x edge box.
    if (movieWidth <= 0 || movieHeight <= 0) return;
    // Only *width is taken as the edge; the callers shown pass edge_ in both. With a 256 edge, a
    // 550 x 400 movie gives x = 1.375 and height trunc(186.18) = 186, a 400 x 550 movie gives
    // width 186, and a square movie keeps 256 x 256.
    const double edge = *width;
    const double x = static_cast<double>(movieWidth) / movieHeight;
    // The result is at least 1, so a 100000 x 1 movie still gets a one-pixel height instead of
    // trunc(0.00256) = 0.
    if (x > 1) {
        *height = std::max(1, static_cast<int32_t>(std::trunc(edge / x)));
    } else if (x < 1) {
        *width = std::max(1, static_cast<int32_t>(std::trunc(x * edge)));
    }
}

void FitMovieSize(const File2FlashStream& movie, int32_t* width, int32_t* height) {
    FitMovieSize(movie.MovieWidth(), movie.MovieHeight(), width, height);
}

bool RenderFlashFrame(FrameImage& image, IViewObject* view) {
    if (!CreateThumbnailDib(image, 1)) return false;
    // The bitmap must be selected into the memory DC for Draw to paint into it; the previous
    // object is put back afterwards.
    HGDIOBJ previous = SelectObject(image.deviceContext, image.bitmap);
    const RECTL bounds{0, 0, image.width, image.height};
    HRESULT hr = E_FAIL;
    try {
        // lindex -1 asks for the whole content over the full image; exceptions thrown by the
        // control are caught so a throwing Draw counts as a failed frame.
        hr = view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, image.deviceContext, &bounds, &bounds, nullptr,
                        0);
    } catch (...) {
        hr = E_FAIL;
    }
    if (previous != nullptr) SelectObject(image.deviceContext, previous);
    if (FAILED(hr)) {
        // On failure the bitmap is freed and both pointers cleared, so the image holds nothing the
        // caller could release.
        DeleteObject(image.bitmap);
        image.bitmap = nullptr;
        image.bitmapBits = nullptr;
        return false;
    }
    return true;
}

FlashRenderer::FlashRenderer(const EngineSettings& settings, uint32_t edge, const std::wstring& location,
                             MediaSource* source)
    : edge_(static_cast<int32_t>(edge)), settings_(settings), location_(location), source_(source) {}

FlashRenderer::~FlashRenderer() {
    memoryDc_.Reset();
    DestroyHostWindow();
}

void FlashRenderer::DestroyHostWindow() {
    if (hostWindow_ != nullptr && IsWindow(hostWindow_)) DestroyWindow(hostWindow_);
    hostWindow_ = nullptr;
}

HRESULT FlashRenderer::Render(HBITMAP* bitmap) {
    HRESULT hr = S_OK;
    try {
        hr = RenderSteps(bitmap);
    } catch (...) {
        // hr is still S_OK when RenderSteps throws, so any exception becomes E_UNEXPECTED.
        if (SUCCEEDED(hr)) hr = E_UNEXPECTED;
        LogMessage(L"An exception occured during SWF processing.");
    }
    return hr;
}

HRESULT FlashRenderer::RenderSteps(HBITMAP* bitmap) {
    // Each Render starts from a fresh window and control, destroying any left by an earlier call.
    DestroyHostWindow();
    if (!hostModule_.Registered()) return E_UNEXPECTED;
    // The window text is the ProgID the host window procedure creates its control from during
    // WM_CREATE; the window starts edge_ square.
    hostWindow_ = CreateWindowExW(0, kAxHostWindowClass, kFlashProgId, 0, 0, 0, edge_, edge_, nullptr, nullptr,
                                  nullptr, nullptr);
    if (hostWindow_ == nullptr) return E_UNEXPECTED;

    ComPtr<IUnknown> control;
    // A host whose control could not be made reports its creation failure here.
    HRESULT hr = AxGetControl(hostWindow_, control.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IShockwaveFlash> flash;
    hr = control.As(IID_IShockwaveFlash, &flash);
    if (FAILED(hr)) return hr;

    flash->put_Menu(VARIANT_FALSE);
    PutText(flash.Get(), &IShockwaveFlash::put_WMode, L"Transparent");
    PutText(flash.Get(), &IShockwaveFlash::put_Quality2, FlashQuality(settings_.ScalingMethod));
    int32_t width = edge_, height = edge_;
    // Loads the movie and narrows width or height to its aspect; the window and the control's
    // rects then take that size.
    LoadMovie(control.Get(), &width, &height);
    LogMessage(L"SWF loaded");
    SetWindowPos(hostWindow_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    ComPtr<IOleInPlaceObject> inPlace;
    hr = control.As(IID_IOleInPlaceObject, &inPlace);
    if (SUCCEEDED(hr)) {
        const RECT rect{0, 0, width, height};
        hr = inPlace->SetObjectRects(&rect, &rect);
    }
    // Set even when SetObjectRects failed, before that failure is returned.
    flash->put_ScaleMode(kScaleExactFit);
    if (FAILED(hr)) return hr;

    ComPtr<IViewObject> view;
    // Kept in the member because every FrameImage made in GrabFrame draws through this DC.
    memoryDc_.Reset(CreateCompatibleDC(nullptr));
    if (!memoryDc_ || FAILED(control.As(IID_IViewObject, &view))) return E_UNEXPECTED;
    hr = GrabFrame(flash.Get(), view.Get(), width, height, bitmap);
    if (SUCCEEDED(hr)) LogMessage(L"Got the selected thumbnail");
    return hr;
}

void FlashRenderer::LoadMovie(IUnknown* control, int32_t* width, int32_t* height) {
    if (source_ != nullptr) {
        ComPtr<IPersistStreamInit> persist;
        ComPtr<File2FlashStream> stream;
        IStream* file = source_->Stream();
        stream = File2FlashStream::Create(ComPtr<IStream>::Copy(file), File2FlashStream::StreamLength(file));
        if (!stream) return;
        if (SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, persist.ReleaseAndGetVoidAddress())) &&
            SUCCEEDED(persist->InitNew())) {
            persist->Load(stream.Get());
        }
        // The size comes from the header parsed while the control read the stream during Load; if
        // it never read, width and height stay at edge_.
        FitMovieSize(*stream.Get(), width, height);
        return;
    }
    const ComPtr<File2FlashStream> stream = File2FlashStream::FromPath(location_);
    if (stream) FitMovieSize(*stream.Get(), width, height);
    ComPtr<IShockwaveFlash> flash;
    if (SUCCEEDED(control->QueryInterface(IID_IShockwaveFlash, flash.ReleaseAndGetVoidAddress()))) {
        PutText(flash.Get(), &IShockwaveFlash::put_Movie, location_.c_str());
    }
}

HRESULT FlashRenderer::GrabFrame(IShockwaveFlash* flash, IViewObject* view, int32_t width, int32_t height,
                                 HBITMAP* bitmap) {
    long total = 0;
    flash->get_TotalFrames(&total);
    const int32_t totalFrames = static_cast<int32_t>(total);
    // PositionSeek picks the start frame as a fraction of the total: 0.3 of 200 frames gives frame
    // 60.
    const int32_t start = static_cast<int32_t>(std::trunc(totalFrames * settings_.PositionSeek));
    LogMessage(L"Target frame set to %d/%d", start, totalFrames);

    // Each attempt gets a fresh image of the fitted size, drawing through memoryDc_.
    auto makeImage = [&] {
        auto image = std::make_unique<FrameImage>(nullptr, width, height, width * 4, settings_);
        image->deviceContext = memoryDc_.Get();
        return image;
    };
    // The request's time limit holds between the control's calls (each of which is bounded by
    // the control itself).
    auto outOfTime = [this] { return source_ != nullptr && source_->Budget().Expired(); };
    // Walks from start toward the last frame; a frame that cannot be reached or drawn ends the
    // render with E_UNEXPECTED unless it was the last, and a drawn frame that fails the quality
    // gate moves on to the next.
    int32_t frame = start;
    while (true) {
        if (outOfTime()) return E_UNEXPECTED;
        const bool reached = SUCCEEDED(flash->GotoFrame(frame));
        ++frame;
        bool drawn = false;
        if (reached) {
            auto image = makeImage();
            drawn = RenderFlashFrame(*image, view);
            if (drawn) {
                LogMessage(L"Grabbed bitmap");
                // Once rejectCount_ reaches MaxRetryCount any drawn frame is taken; the count
                // lives on the renderer and is not reset within Render.
                if (rejectCount_ >= settings_.MaxRetryCount || PassesQualityGate(*image)) {
                    *bitmap = image->ReleaseBitmap();
                    return S_OK;
                }
                ++rejectCount_;
            }
        }
        if (frame >= totalFrames) break;
        if (!drawn) return E_UNEXPECTED;
    }

    if (outOfTime()) return E_UNEXPECTED;
    // The second try returns to the start frame with luminance and entropy switched off in
    // settings_ before its image is built, and takes whatever it draws.
    settings_.Luminance = false;
    settings_.Entropy = false;
    frame = start;
    LogMessage(L"2nd try. New seek position is %d, luminance & entropy disabled.", frame);
    if (FAILED(flash->GotoFrame(frame))) return E_UNEXPECTED;
    auto image = makeImage();
    if (!RenderFlashFrame(*image, view)) return E_UNEXPECTED;
    LogMessage(L"Grabbed bitmap");
    *bitmap = image->ReleaseBitmap();
    return S_OK;
}
