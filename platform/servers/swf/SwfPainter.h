// Draws a display list with cairo: shapes with solid, gradient and bitmap fills and their
// lines, bitmaps, the first frame of sprites and video pictures, each under its matrix and
// colour transform, in depth order over the background colour.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "CairoOwners.h"
#include "SwfDisplayList.h"
#include "SwfDrawWork.h"
#include "SwfFont.h"
#include "SwfLimits.h"
#include "SwfShape.h"

namespace swf {

class Movie;
enum class Quality;
enum class ScaleMode;

class Painter {
public:
    Painter(Movie& movie, cairo_surface_t* target, Quality quality, Deadline deadline);

    // False when cairo failed or the time ran out; what was drawn until then stays.
    bool DrawStage(const DisplayList& list, Rgba background, ScaleMode mode);

private:
    void DrawList(const DisplayList& list, const Matrix& parent, const ColorTransform& colors, int nesting);
    void DrawRange(const DisplayList& list, DisplayList::const_iterator from, DisplayList::const_iterator to,
                   const Matrix& parent, const ColorTransform& colors, int nesting);
    // Draws the objects from `from` to `to` through the mask's outlines.
    void DrawMasked(const DisplayObject& mask, const Matrix& matrix, const DisplayList& list,
                    DisplayList::const_iterator from, DisplayList::const_iterator to, const Matrix& parent,
                    const ColorTransform& colors, int nesting);
    // The device box (whole pixels) of a shape placed under `matrix`; false for other characters.
    bool ShapeExtent(const DisplayObject& object, const Matrix& matrix, double box[4]);
    void DrawCharacter(const DisplayObject& object, const Matrix& matrix, const ColorTransform& colors, int nesting);
    void DrawShape(const Shape& shape, const ColorTransform& colors);
    void DrawPicture(cairo_surface_t* picture, double width, double height, const ColorTransform& colors, bool smooth);
    // Text (SwfTextPainting.cpp): static text's glyph runs, and an edit text's border, background
    // and initial text, in embedded glyphs or a system font.
    void DrawStaticText(const Tag& tag, const Matrix& matrix, const ColorTransform& colors);
    void DrawEditText(const Tag& tag, const Matrix& matrix, const ColorTransform& colors);
    // A glyph's shape filled with `color` under `matrix` (glyph units to device).
    void DrawGlyph(const Shape& glyph, const Matrix& matrix, Rgba color, const ColorTransform& colors);
    // The advance of UTF-8 text in a system font (the font's name, else sans-serif) `height`
    // twips high under the current matrix, in twips; with `draw`, also drawn from (x, y) on its
    // baseline in the current source.
    double DeviceText(const std::string& utf8, const Font* font, double height, double x, double y, bool draw);
    std::shared_ptr<const Font> FontOf(uint16_t id);
    // Blend modes and filters (SwfEffectPainting.cpp): the object drawn into a group of its own,
    // filtered, and composited with its blend mode.
    void DrawWithEffects(const DisplayObject& object, const Matrix& matrix, const ColorTransform& colors, int nesting);
    PatternPtr ApplyFilter(PatternPtr content, const Filter& filter);
    // Sets the fill as cairo's source; false when it cannot be drawn (a missing bitmap).
    bool SetFillSource(const FillStyle& fill, const ColorTransform& colors);
    bool OutOfTime();
    // Counts `work` (segment rows) for one fill or line; false, and the frame given up, when the
    // frame's budget would be passed.
    bool Afford(double work);

    Movie& movie_;
    ContextPtr cairo_;
    Quality quality_;
    Deadline deadline_;
    size_t edgesDrawn_ = 0;
    size_t stylesSeen_ = 0;
    double workDone_ = 0;
    // Device pixels per stage twip (the geometric mean of both axes), for non-scaling lines.
    double stageScale_ = 1.0 / 20;
    bool stopped_ = false;
    int masksOpen_ = 0;
    // Groups of objects with blend modes or filters made for the frame, and layers open now.
    size_t groupsUsed_ = 0;
    int layersOpen_ = 0;
    double filterPixels_ = 0;
};

}  // namespace swf
