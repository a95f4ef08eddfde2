// The wave mapper's volume: one value per process, full volume at start.
#include <atomic>

#include "platform/waveout.h"

namespace {

std::atomic<DWORD> volume{0xFFFFFFFF};
std::atomic<bool> failing{false};

}  // namespace

extern "C" {

MMRESULT waveOutGetVolume(HWAVEOUT, DWORD* value) {
    if (failing) return MMSYSERR_NODRIVER;
    if (value == nullptr) return 11;  // MMSYSERR_INVALPARAM
    *value = volume.load();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT, DWORD value) {
    if (failing) return MMSYSERR_NODRIVER;
    volume = value;
    return MMSYSERR_NOERROR;
}

}  // extern "C"

namespace peekora {

DWORD WaveOutVolume() {
    return volume.load();
}

void SetWaveOutFailing(bool value) {
    failing = value;
}

}  // namespace peekora
