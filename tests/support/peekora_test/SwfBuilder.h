// Flash movies built byte by byte for tests: stage, background colour, rectangles with solid or
// gradient fills, placements and frames, written plain ("FWS"), zlib-compressed ("CWS") or
// LZMA-compressed ("ZWS"). Needs zlib and liblzma.
#pragma once

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace peekora_test {

// Bits written most significant first, as the movie format packs its records.
class SwfBits {
public:
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            current_ = static_cast<uint8_t>((current_ << 1) | ((value >> i) & 1));
            if (++used_ == 8) Flush();
        }
    }
    void PutSigned(int32_t value, int count) { Put(static_cast<uint32_t>(value), count); }
    // The bits a signed value needs.
    static int SignedWidth(int32_t value) {
        int n = 1;
        while (value < -(int64_t{1} << (n - 1)) || value >= (int64_t{1} << (n - 1))) ++n;
        return n;
    }
    std::vector<uint8_t> Bytes() {
        if (used_ != 0) {
            current_ = static_cast<uint8_t>(current_ << (8 - used_));
            Flush();
        }
        return bytes_;
    }

private:
    void Flush() {
        bytes_.push_back(current_);
        current_ = 0;
        used_ = 0;
    }
    std::vector<uint8_t> bytes_;
    uint8_t current_ = 0;
    int used_ = 0;
};

struct SwfColor {
    uint8_t r, g, b, a = 255;
};

class SwfBuilder {
public:
    // The stage in twips (20 a pixel) and the header's frame count (0: count the frames).
    SwfBuilder(int32_t width, int32_t height, uint16_t frameCount)
        : width_(width), height_(height), frames_(frameCount) {}
    // Moves the stage's top-left corner (0, 0 unless set).
    void StageOrigin(int32_t x, int32_t y) {
        x_ = x;
        y_ = y;
    }

    static std::vector<uint8_t> Rect(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        SwfBits bits;
        int n = 1;
        for (int32_t v : {x0, x1, y0, y1}) n = std::max(n, SwfBits::SignedWidth(v));
        bits.Put(n, 5);
        for (int32_t v : {x0, x1, y0, y1}) bits.PutSigned(v, n);
        return bits.Bytes();
    }
    // A matrix with an optional scale (16.16) and a translation.
    static std::vector<uint8_t> Matrix(int32_t tx, int32_t ty, int32_t scaleX = 0x10000, int32_t scaleY = 0x10000) {
        SwfBits bits;
        const bool scaled = scaleX != 0x10000 || scaleY != 0x10000;
        bits.Put(scaled, 1);
        if (scaled) {
            const int n = std::max(SwfBits::SignedWidth(scaleX), SwfBits::SignedWidth(scaleY));
            bits.Put(n, 5);
            bits.PutSigned(scaleX, n);
            bits.PutSigned(scaleY, n);
        }
        bits.Put(0, 1);
        const int n = std::max(SwfBits::SignedWidth(tx), SwfBits::SignedWidth(ty));
        bits.Put(n, 5);
        bits.PutSigned(tx, n);
        bits.PutSigned(ty, n);
        return bits.Bytes();
    }

    void Tag(uint16_t code, const std::vector<uint8_t>& data) {
        if (data.size() < 63) {
            Put16(static_cast<uint16_t>((code << 6) | data.size()));
        } else {
            Put16(static_cast<uint16_t>((code << 6) | 0x3F));
            Put32(static_cast<uint32_t>(data.size()));
        }
        tags_.insert(tags_.end(), data.begin(), data.end());
    }
    void Background(SwfColor c) { Tag(9, {c.r, c.g, c.b}); }
    void ShowFrame() { Tag(1, {}); }
    void Remove(uint16_t depth) { Tag(28, {static_cast<uint8_t>(depth), static_cast<uint8_t>(depth >> 8)}); }
    // PlaceObject2 of a new character at a depth, moved by (tx, ty) twips.
    void Place(uint16_t id, uint16_t depth, int32_t tx = 0, int32_t ty = 0) {
        std::vector<uint8_t> data = {0x06, static_cast<uint8_t>(depth), static_cast<uint8_t>(depth >> 8),
                                     static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
        const std::vector<uint8_t> matrix = Matrix(tx, ty);
        data.insert(data.end(), matrix.begin(), matrix.end());
        Tag(26, data);
    }
    // A DefineShape3 rectangle (twips) filled with one colour.
    void SolidRectangle(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, SwfColor c) {
        std::vector<uint8_t> fill = {0x00, c.r, c.g, c.b, c.a};
        ShapeTag(32, id, x0, y0, x1, y1, fill);
    }
    // A DefineShape2 rectangle with a linear gradient from `left` to `right` across it.
    void GradientRectangle(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, SwfColor left, SwfColor right) {
        // The gradient square (32768 twips wide, centred on 0) scaled onto the rectangle.
        const int32_t scaleX = static_cast<int32_t>((int64_t{x1 - x0} << 16) / 32768);
        const int32_t scaleY = static_cast<int32_t>((int64_t{y1 - y0} << 16) / 32768);
        std::vector<uint8_t> fill = {0x10};
        const std::vector<uint8_t> matrix = Matrix((x0 + x1) / 2, (y0 + y1) / 2, scaleX, scaleY);
        fill.insert(fill.end(), matrix.begin(), matrix.end());
        fill.insert(fill.end(), {2, 0, left.r, left.g, left.b, 255, right.r, right.g, right.b});
        ShapeTag(22, id, x0, y0, x1, y1, fill);
    }

    // A DefineShape3 rectangle filled with a bitmap character, one bitmap pixel to `twipsPerPixel`.
    void BitmapRectangle(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t bitmapId,
                         int32_t twipsPerPixel) {
        std::vector<uint8_t> fill = {0x41, static_cast<uint8_t>(bitmapId), static_cast<uint8_t>(bitmapId >> 8)};
        const std::vector<uint8_t> matrix = Matrix(x0, y0, twipsPerPixel << 16, twipsPerPixel << 16);
        fill.insert(fill.end(), matrix.begin(), matrix.end());
        ShapeTag(32, id, x0, y0, x1, y1, fill);
    }
    // A DefineBitsLossless bitmap of 0x00RRGGBB pixels, top row first.
    void LosslessBitmap(uint16_t id, uint16_t width, uint16_t height, const std::vector<uint32_t>& pixels) {
        std::vector<uint8_t> rows;
        for (uint32_t p : pixels) rows.insert(rows.end(), {0, uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        std::vector<uint8_t> packed(compressBound(rows.size()));
        uLongf size = packed.size();
        compress(packed.data(), &size, rows.data(), rows.size());
        std::vector<uint8_t> data = {
            static_cast<uint8_t>(id),         static_cast<uint8_t>(id >> 8),    5,
            static_cast<uint8_t>(width),      static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
            static_cast<uint8_t>(height >> 8)};
        data.insert(data.end(), packed.begin(), packed.begin() + static_cast<long>(size));
        Tag(20, data);
    }
    // PlaceObject2 of a new character whose colours get (r, g, b) added.
    void PlaceWithColorAdd(uint16_t id, uint16_t depth, int16_t r, int16_t g, int16_t b) {
        std::vector<uint8_t> data = {0x0E, static_cast<uint8_t>(depth), static_cast<uint8_t>(depth >> 8),
                                     static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
        const std::vector<uint8_t> matrix = Matrix(0, 0);
        data.insert(data.end(), matrix.begin(), matrix.end());
        SwfBits bits;
        bits.Put(1, 1);  // additions
        bits.Put(0, 1);  // no multiplications
        bits.Put(10, 4);
        for (int16_t v : {r, g, b, int16_t{0}}) bits.PutSigned(v, 10);
        const std::vector<uint8_t> transform = bits.Bytes();
        data.insert(data.end(), transform.begin(), transform.end());
        Tag(26, data);
    }
    // A sprite whose first frame shows `shapeId` moved by (tx, ty); a second frame removes it.
    void Sprite(uint16_t id, uint16_t shapeId, int32_t tx, int32_t ty) {
        SwfBuilder inner(0, 0, 0);
        inner.Place(shapeId, 1, tx, ty);
        inner.ShowFrame();
        inner.Remove(1);
        inner.ShowFrame();
        std::vector<uint8_t> data = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 2, 0};
        data.insert(data.end(), inner.tags_.begin(), inner.tags_.end());
        data.insert(data.end(), {0, 0});
        Tag(39, data);
    }

    std::vector<uint8_t> Body() const {
        std::vector<uint8_t> body = Rect(x_, x_ + width_, y_, y_ + height_);
        body.insert(body.end(), {0, 25, static_cast<uint8_t>(frames_), static_cast<uint8_t>(frames_ >> 8)});
        body.insert(body.end(), tags_.begin(), tags_.end());
        body.insert(body.end(), {0, 0});  // End
        return body;
    }
    std::vector<uint8_t> Fws() const {
        const std::vector<uint8_t> body = Body();
        return WithHead('F', body.size(), body);
    }
    std::vector<uint8_t> Cws() const {
        const std::vector<uint8_t> body = Body();
        std::vector<uint8_t> packed(compressBound(body.size()));
        uLongf size = packed.size();
        compress(packed.data(), &size, body.data(), body.size());
        packed.resize(size);
        return WithHead('C', body.size(), packed);
    }
    std::vector<uint8_t> Zws() const {
        const std::vector<uint8_t> body = Body();
        lzma_options_lzma options;
        lzma_lzma_preset(&options, 6);
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_alone_encoder(&stream, &options) != LZMA_OK) return {};
        std::vector<uint8_t> alone(body.size() + 1024);
        stream.next_in = body.data();
        stream.avail_in = body.size();
        stream.next_out = alone.data();
        stream.avail_out = alone.size();
        while (lzma_code(&stream, LZMA_FINISH) == LZMA_OK) {
        }
        alone.resize(alone.size() - stream.avail_out);
        lzma_end(&stream);
        // The classic head is 5 property bytes and an 8-byte size; the movie keeps the
        // properties after a 4-byte packed length instead.
        const uint32_t packed = static_cast<uint32_t>(alone.size() - 13);
        std::vector<uint8_t> payload;
        for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(packed >> (8 * i)));
        payload.insert(payload.end(), alone.begin(), alone.begin() + 5);
        payload.insert(payload.end(), alone.begin() + 13, alone.end());
        return WithHead('Z', body.size(), payload);
    }

private:
    void ShapeTag(uint16_t code, uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  const std::vector<uint8_t>& fill) {
        std::vector<uint8_t> data = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
        const std::vector<uint8_t> bounds = Rect(x0, x1, y0, y1);
        data.insert(data.end(), bounds.begin(), bounds.end());
        data.push_back(1);  // one fill style
        data.insert(data.end(), fill.begin(), fill.end());
        data.push_back(0);  // no line style
        SwfBits bits;
        bits.Put(1, 4);  // fill index bits
        bits.Put(0, 4);  // line index bits
        // Move to the corner with fill 1 on the right-hand side.
        bits.Put(0, 1);
        bits.Put(0x01 | 0x04, 5);
        const int n = std::max(SwfBits::SignedWidth(x0), SwfBits::SignedWidth(y0));
        bits.Put(n, 5);
        bits.PutSigned(x0, n);
        bits.PutSigned(y0, n);
        bits.Put(1, 1);
        const int32_t steps[4][2] = {{x1 - x0, 0}, {0, y1 - y0}, {x0 - x1, 0}, {0, y0 - y1}};
        for (const auto& step : steps) {
            const int m = std::max({SwfBits::SignedWidth(step[0]), SwfBits::SignedWidth(step[1]), 2});
            bits.Put(1, 1);      // edge
            bits.Put(1, 1);      // straight
            bits.Put(m - 2, 4);  // bits - 2
            bits.Put(1, 1);      // general line
            bits.PutSigned(step[0], m);
            bits.PutSigned(step[1], m);
        }
        bits.Put(0, 6);  // end of shape
        const std::vector<uint8_t> records = bits.Bytes();
        data.insert(data.end(), records.begin(), records.end());
        Tag(code, data);
    }
    // The 8-byte head (signature, version 10, the expanded file length) and the payload after it.
    static std::vector<uint8_t> WithHead(char kind, size_t bodySize, const std::vector<uint8_t>& payload) {
        const uint32_t length = static_cast<uint32_t>(bodySize + 8);
        std::vector<uint8_t> file(8 + payload.size());
        const uint8_t head[8] = {static_cast<uint8_t>(kind),
                                 'W',
                                 'S',
                                 10,
                                 static_cast<uint8_t>(length),
                                 static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length >> 16),
                                 static_cast<uint8_t>(length >> 24)};
        std::copy(head, head + 8, file.begin());
        std::copy(payload.begin(), payload.end(), file.begin() + 8);
        return file;
    }
    void Put16(uint16_t v) { tags_.insert(tags_.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
    void Put32(uint32_t v) {
        for (int i = 0; i < 4; ++i) tags_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }

    int32_t width_, height_;
    int32_t x_ = 0, y_ = 0;
    uint16_t frames_;
    std::vector<uint8_t> tags_;
};

}  // namespace peekora_test
