// DefineShape tag data written in code for the limit tests: style lists of any length, and one
// outline of straight and curved edges from (0, 0), filled or stroked.
#pragma once

#include <cstdint>
#include <vector>

#include "peekora_test/SwfBuilder.h"

namespace peekora_test {

// Styles of one list: solid fills and lines `lineWidth` twips wide.
struct StyleList {
    size_t fills = 0, lines = 0;
};

// One edge, relative to the pen: a straight edge to (dx, dy), or a curve through the control
// point (cx, cy) to (dx, dy) beyond it.
struct EdgeStep {
    int32_t dx = 0, dy = 0;
    bool curve = false;
    int32_t cx = 0, cy = 0;
};

class ShapeWriter {
public:
    // DefineShape2 data (id 1) of the given style lists, each after the first started by a
    // style-change record; with `edges`, fill 1 (or line 1, with `stroked`) of the last list is
    // drawn along them from (0, 0).
    static std::vector<uint8_t> Data(const std::vector<StyleList>& lists, const std::vector<EdgeStep>& edges = {},
                                     bool stroked = false, uint16_t lineWidth = 20) {
        std::vector<uint8_t> data = {1, 0};
        const std::vector<uint8_t> bounds = SwfBuilder::Rect(0, 2000, 0, 2000);
        data.insert(data.end(), bounds.begin(), bounds.end());
        for (size_t i = 0; i < lists.size(); ++i) {
            if (i > 0) data.push_back(0x40);  // a style change with new styles, padded to a byte
            PutCount(data, lists[i].fills);
            for (size_t f = 0; f < lists[i].fills; ++f) data.insert(data.end(), {0x00, 0x20, 0x40, 0x80});
            PutCount(data, lists[i].lines);
            for (size_t l = 0; l < lists[i].lines; ++l) {
                data.insert(data.end(), {static_cast<uint8_t>(lineWidth), static_cast<uint8_t>(lineWidth >> 8), 0x80,
                                         0x40, 0x20});
            }
            // Index bits: one for the style drawn along the edges of the last list, else none.
            const bool last = i + 1 == lists.size();
            data.push_back(last && !edges.empty() ? (stroked ? 0x01 : 0x10) : 0x00);
        }
        SwfBits bits;
        if (!edges.empty()) {
            bits.Put(0, 1);
            bits.Put(0x01 | (stroked ? 0x08 : 0x04), 5);  // move to (0, 0), with the fill or line
            bits.Put(0, 5);
            bits.Put(1, 1);
            for (const EdgeStep& edge : edges) {
                const int n = std::max({SwfBits::SignedWidth(edge.dx), SwfBits::SignedWidth(edge.dy),
                                        SwfBits::SignedWidth(edge.cx), SwfBits::SignedWidth(edge.cy), 2});
                bits.Put(1, 1);
                bits.Put(edge.curve ? 0 : 1, 1);
                bits.Put(n - 2, 4);
                if (edge.curve) {
                    for (int32_t v : {edge.cx, edge.cy, edge.dx, edge.dy}) bits.PutSigned(v, n);
                } else {
                    bits.Put(1, 1);  // general line
                    bits.PutSigned(edge.dx, n);
                    bits.PutSigned(edge.dy, n);
                }
            }
        }
        bits.Put(0, 6);  // end of shape
        const std::vector<uint8_t> records = bits.Bytes();
        data.insert(data.end(), records.begin(), records.end());
        return data;
    }

    // A closed square outline of side `side` twips from (0, 0).
    static std::vector<EdgeStep> Square(int32_t side) {
        return {{side, 0}, {0, side}, {-side, 0}, {0, -side}};
    }

private:
    static void PutCount(std::vector<uint8_t>& data, size_t count) {
        if (count < 0xFF) {
            data.push_back(static_cast<uint8_t>(count));
        } else {
            data.insert(data.end(), {0xFF, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
        }
    }
};

}  // namespace peekora_test
