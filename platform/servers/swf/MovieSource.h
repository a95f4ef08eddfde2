// Where the control takes a movie's bytes from: the stream a host hands it (after the stream's
// 8-byte head: a mark and the movie's length), or a local regular file named by path. Both are
// read in bounded pieces up to the movie size limit, and within the load time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/objidl.h"

namespace swf {

// The mark a host's stream starts with, as a little-endian 32-bit value.
inline constexpr uint32_t kStreamMark = 0x55665566;

// S_OK with the movie's bytes; E_FAIL for a stream without the mark or an empty movie.
HRESULT ReadMovieStream(IStream* stream, std::vector<uint8_t>* bytes);
// S_OK with the file's bytes. Only a regular file on this machine: a network address, a folder,
// a device or a pipe is refused (E_INVALIDARG, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), a missing file is
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
HRESULT ReadMovieFile(const std::wstring& path, std::vector<uint8_t>* bytes);

}  // namespace swf
