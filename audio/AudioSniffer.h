// Format sniffing for nameless audio streams: the first bytes decide a format hint such as
// "audio.flac", which then stands in for the file name.
#pragma once

#include <string>

#include "platform/objidl.h"

// The hint for the stream's contents ("audio.unk" when nothing matches or the stream cannot be
// read). ID3v2 tags in front of the audio are skipped one after another. The stream is always
// left at offset 0.
std::wstring GuessAudioLocation(IStream* stream);
