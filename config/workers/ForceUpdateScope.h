// The engine's "ForceUpdateL2Cache" switch for the length of a job: set to 1 in both registry
// views of the engine key (created when missing) while the job regenerates thumbnails, so the
// handlers bypass their second-level cache, and back to 0 on every way out of the job.
#pragma once

namespace peekora::conf {

class ForceUpdateScope {
public:
    // Sets the switch when `active`; an inactive scope does nothing.
    explicit ForceUpdateScope(bool active);
    ~ForceUpdateScope();
    ForceUpdateScope(const ForceUpdateScope&) = delete;
    ForceUpdateScope& operator=(const ForceUpdateScope&) = delete;

private:
    bool active_;
};

// Writes 0 to both views when either holds a value other than 0: a switch left at 1 by a job that
// never ended (the tool was killed) would make every handler bypass its cache for good.
void ClearStaleForceUpdate();

}  // namespace peekora::conf
