// Bounded readers over a movie's bytes: little-endian whole bytes and the most-significant-bit-
// first bit fields of the movie format. A read past the end yields 0 and marks the reader failed,
// so a parser checks once at the end of a record instead of before every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace swf {

class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> data) : data_(data) {}

    bool Failed() const { return failed_; }
    // Whole bytes not yet read (the current partial byte counts as read).
    size_t RemainingBytes() const { return Position() < data_.size() ? data_.size() - Position() : 0; }
    size_t Position() const { return byte_ + (bit_ != 0 ? 1 : 0); }
    void Align() {
        if (bit_ != 0) {
            ++byte_;
            bit_ = 0;
        }
    }

    uint32_t Bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (byte_ >= data_.size()) {
                failed_ = true;
                return 0;
            }
            value = (value << 1) | ((data_[byte_] >> (7 - bit_)) & 1u);
            if (++bit_ == 8) {
                bit_ = 0;
                ++byte_;
            }
        }
        return value;
    }
    int32_t SignedBits(int count) {
        if (count == 0) return 0;
        const uint32_t value = Bits(count);
        if (count >= 32) return static_cast<int32_t>(value);
        const uint32_t sign = 1u << (count - 1);
        return static_cast<int32_t>((value ^ sign) - sign);
    }
    // 16.16 fixed point in `count` bits.
    double FixedBits(int count) { return SignedBits(count) / 65536.0; }

    uint8_t U8() {
        Align();
        if (byte_ + 1 > data_.size()) return Fail();
        return data_[byte_++];
    }
    uint16_t U16() {
        const uint16_t low = U8();
        return static_cast<uint16_t>(low | (U8() << 8));
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | (static_cast<uint32_t>(U16()) << 16);
    }
    int16_t S16() { return static_cast<int16_t>(U16()); }
    // Skips `count` bytes; fails when fewer are left.
    void Skip(size_t count) {
        Align();
        if (count > data_.size() - byte_) {
            failed_ = true;
            byte_ = data_.size();
            return;
        }
        byte_ += count;
    }
    // A zero-terminated string; fails when no terminator is left.
    std::string_view String() {
        Align();
        for (size_t end = byte_; end < data_.size(); ++end) {
            if (data_[end] == 0) {
                std::string_view text(reinterpret_cast<const char*>(data_.data() + byte_), end - byte_);
                byte_ = end + 1;
                return text;
            }
        }
        failed_ = true;
        byte_ = data_.size();
        return {};
    }
    // The bytes from the current (aligned) position to the end.
    std::span<const uint8_t> Rest() {
        Align();
        return data_.subspan(std::min(byte_, data_.size()));
    }

private:
    uint8_t Fail() {
        failed_ = true;
        byte_ = data_.size();
        return 0;
    }

    std::span<const uint8_t> data_;
    size_t byte_ = 0;
    int bit_ = 0;
    bool failed_ = false;
};

}  // namespace swf
