// A bounded view of bytes for the tag readers: every skip, take and number read is checked
// against what remains, so a length from the file never reaches past the bytes that hold it.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteView {
public:
    ByteView() = default;
    ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

    bool Skip(size_t count) {
        if (count > size_) return false;
        data_ += count;
        size_ -= count;
        return true;
    }
    // The next `count` bytes as a view of their own, skipped here.
    bool Take(size_t count, ByteView* part) {
        if (count > size_) return false;
        *part = ByteView(data_, count);
        return Skip(count);
    }
    // Skips a text ended by a zero unit of `unit` bytes (1, or 2 for UTF-16 at an even offset),
    // the zero included. False when no zero unit ends it.
    bool SkipTerminated(size_t unit) {
        for (size_t i = 0; i + unit <= size_; i += unit) {
            bool zero = true;
            for (size_t k = 0; k < unit; ++k) zero = zero && data_[i + k] == 0;
            if (zero) return Skip(i + unit);
        }
        return false;
    }
    // A little-endian number of T's width.
    template <typename T>
    bool ReadLe(T* value) {
        if (size_ < sizeof(T)) return false;
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>(v | static_cast<T>(T{data_[i]} << (8 * i)));
        *value = v;
        return Skip(sizeof(T));
    }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
