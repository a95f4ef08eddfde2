// Byte-built streams for the audio parser tests: memory streams from SHCreateMemStream, a
// decorator that counts read calls, and little helpers to assemble file bytes.
#pragma once

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace audio_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

inline ComPtr<IStream> MemoryStream(const Bytes& bytes) {
    return ComPtr<IStream>::Adopt(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
}

inline uint64_t Position(IStream* stream) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER now{};
    stream->Seek(zero, STREAM_SEEK_CUR, &now);
    return now.QuadPart;
}

// Passes every call to an inner stream and counts the Read calls.
class CountingStream final : public IStream {
public:
    explicit CountingStream(ComPtr<IStream> inner) : inner_(std::move(inner)) {}
    int reads = 0;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }  // lives on the test's stack
    HRESULT Read(void* pv, ULONG cb, ULONG* read) override {
        ++reads;
        return inner_->Read(pv, cb, read);
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* written) override { return inner_->Write(pv, cb, written); }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        return inner_->Seek(move, origin, position);
    }
    HRESULT SetSize(ULARGE_INTEGER size) override { return inner_->SetSize(size); }
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* r, ULARGE_INTEGER* w) override {
        return inner_->CopyTo(target, cb, r, w);
    }
    HRESULT Commit(DWORD flags) override { return inner_->Commit(flags); }
    HRESULT Revert() override { return inner_->Revert(); }
    HRESULT LockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override { return inner_->LockRegion(o, cb, t); }
    HRESULT UnlockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override {
        return inner_->UnlockRegion(o, cb, t);
    }
    HRESULT Stat(STATSTG* stat, DWORD flag) override { return inner_->Stat(stat, flag); }
    HRESULT Clone(IStream** clone) override { return inner_->Clone(clone); }

private:
    ComPtr<IStream> inner_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace audio_test
