// The layer's clock held for as long as the object lives (platform/clock.h):
// the test's pumps move it from one deadline to the next whenever nothing
// else is left to run, so that minutes of a slow server pass in no time and
// the same way in every run. Its peers must live in the test's process.
#pragma once
#include "platform/clock.h"

class HeldClock {
public:
    HeldClock() { platform::ClockHold(); }
    ~HeldClock() { platform::ClockRelease(); }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;
};
