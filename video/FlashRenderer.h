// Flash movies through the Flash control: the control is hosted in a hidden window, loaded with
// the movie, moved to a frame at the configured share of the movie and drawn into a 32-bit
// bitmap, frame after frame until one passes the quality gate, then once more without it. The
// wave mapper is muted while a renderer exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AxHostWindow.h"
#include "WaveMute.h"
#include "engine/EngineSettings.h"
#include "engine/MediaSource.h"
#include "platform/gdi.h"
#include "platform/ole.h"
#include "platform/unique.h"
#include "swfcontrol/ShockwaveFlash.h"

class File2FlashStream;
struct FrameImage;

// The control's quality for a scaling method: fast bilinear and nearest neighbour give "Low",
// bilinear and luma-bicubic "Medium", anything else "High".
const wchar_t* FlashQuality(int32_t scalingMethod);

// The picture size for a movie of movieWidth x movieHeight twips, with width and height coming in
// as the edge: the longer side keeps the edge, the shorter one follows the movie's proportion
// (at least 1). A movie without a size keeps edge x edge.
void FitMovieSize(int32_t movieWidth, int32_t movieHeight, int32_t* width, int32_t* height);
void FitMovieSize(const File2FlashStream& movie, int32_t* width, int32_t* height);

// Draws the control's current frame into a new bitmap made for the image record (its size, its
// device context); the bitmap stays in the record when drawing succeeded.
bool RenderFlashFrame(FrameImage& image, IViewObject* view);

class FlashRenderer {
public:
    FlashRenderer(const EngineSettings& settings, uint32_t edge, const std::wstring& location, MediaSource* source);
    ~FlashRenderer();
    FlashRenderer(const FlashRenderer&) = delete;
    FlashRenderer& operator=(const FlashRenderer&) = delete;

    // S_OK with the bitmap in *bitmap; E_UNEXPECTED or the failing call's HRESULT otherwise.
    HRESULT Render(HBITMAP* bitmap);

    // The host window of the last Render (its control keeps the properties it was given).
    HWND HostWindow() const { return hostWindow_; }
    int32_t RejectCount() const { return rejectCount_; }

private:
    HRESULT RenderSteps(HBITMAP* bitmap);
    // Loads the movie into the control and fits the picture size to it.
    void LoadMovie(IUnknown* control, int32_t* width, int32_t* height);
    // The frame loop and the second try; S_OK with the taken bitmap.
    HRESULT GrabFrame(IShockwaveFlash* flash, IViewObject* view, int32_t width, int32_t height, HBITMAP* bitmap);
    void DestroyHostWindow();

    AxHostModule hostModule_;
    WaveMute mute_;
    HWND hostWindow_ = nullptr;
    peekora::UniqueHDC memoryDc_;
    int32_t edge_;
    int32_t rejectCount_ = 0;
    EngineSettings settings_;
    std::wstring location_;
    MediaSource* source_;
};
