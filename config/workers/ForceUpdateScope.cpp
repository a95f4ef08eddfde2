/*
 * Toggles the engine's ForceUpdateL2Cache DWORD in both the 32-bit and the 64-bit registry view: a
 * scope writes 1 when built and 0 when destroyed, and ClearStaleForceUpdate resets a leftover
 * nonzero value.
 */
#include "ForceUpdateScope.h"

#include "engine/Identifiers.h"
#include "handlerkeys/RegistryHelpers.h"

namespace peekora::conf {
namespace {

constexpr REGSAM kViews[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};

// Failures are ignored: the switch only speeds the handlers' cache up or down.
void WriteSwitch(DWORD value) {
    for (REGSAM view : kViews) {
        keys::WriteDword(HKEY_LOCAL_MACHINE, kEngineSettingsKey, setting::ForceUpdateL2Cache.name, value, view);
    }
}

}  // namespace

ForceUpdateScope::ForceUpdateScope(bool active) : active_(active) {
    if (active_) WriteSwitch(1);
}

ForceUpdateScope::~ForceUpdateScope() {
    if (active_) WriteSwitch(0);
}

void ClearStaleForceUpdate() {
    for (REGSAM view : kViews) {
        DWORD value = 0;
        // The first view read as nonzero makes both views be written to 0, so one hit is enough
        // and the loop returns; a failed read or a 0 moves on to the next view.
        if (SUCCEEDED(keys::ReadDword(HKEY_LOCAL_MACHINE, kEngineSettingsKey, setting::ForceUpdateL2Cache.name, &value,
                                      view)) &&
            value != 0) {
            WriteSwitch(0);
            return;
        }
    }
}

}  // namespace peekora::conf
