// The wave mapper's output volume. Linux: a process-wide value that starts at full volume and
// never touches the desktop's mixer; tests read it and can make the calls fail.
#pragma once

#include "platform/wintypes.h"

struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using MMRESULT = UINT;
constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;

extern "C" {
// Low word left channel, high word right channel. Any device handle means the wave mapper.
PEEKORA_API MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);
PEEKORA_API MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
}

namespace peekora {
// The wave mapper as a device handle.
inline HWAVEOUT WaveMapperDevice() {
    return reinterpret_cast<HWAVEOUT>(static_cast<uintptr_t>(WAVE_MAPPER));
}
// For tests: the current volume, and a switch that makes both calls answer MMSYSERR_NODRIVER.
PEEKORA_API DWORD WaveOutVolume();
PEEKORA_API void SetWaveOutFailing(bool failing);
}  // namespace peekora
