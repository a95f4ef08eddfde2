// The process-wide mute count and the volume it saved.
#include "WaveMute.h"

#include <mutex>

#include "platform/waveout.h"

namespace {

std::mutex muteMutex;
int holders = 0;
DWORD savedVolume = 0;
bool volumeSaved = false;

}  // namespace

WaveMute::WaveMute() {
    std::lock_guard lock(muteMutex);
    // Only the holder that takes the count from 0 to 1 saves and mutes; later holders just count,
    // so the saved volume is never the muted 0.
    if (holders++ != 0) return;
    DWORD volume = 0;
    if (waveOutGetVolume(peekora::WaveMapperDevice(), &volume) != MMSYSERR_NOERROR) return;
    savedVolume = volume;
    volumeSaved = true;
    waveOutSetVolume(peekora::WaveMapperDevice(), 0);
}

WaveMute::~WaveMute() {
    std::lock_guard lock(muteMutex);
    // The count drops on every release, but the volume is restored only by the last holder, and
    // only if it was saved.
    if (--holders != 0 || !volumeSaved) return;
    waveOutSetVolume(peekora::WaveMapperDevice(), savedVolume);
    volumeSaved = false;
}
