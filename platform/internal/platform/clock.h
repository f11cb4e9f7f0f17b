// The layer's clock: milliseconds that never go back, read by the reactor's
// deadlines (and so by the window timers, the lookups' and handshakes'
// limits), by GetTickCount and by the messages' times. It follows the
// system's steady clock unless a test or a fuzz target holds it: a held
// clock stands still until it is moved, so that a wait of a minute costs
// nothing and a run takes the same turns every time. PumpMessagesUntil
// moves a held clock on to the next deadline once nothing else is left to
// run, instead of waiting for it; a loop that waits in GetMessage would
// wait for it in vain. Internal to the layer; programs never include it.
#pragma once
#include <cstdint>

namespace platform {

int64_t ClockNowMs();

// From now on the clock stands still where it is until ClockAdvance.
void ClockHold();
bool ClockHeld();
// Moves a held clock on (a clock that is not held is not moved).
void ClockAdvance(int64_t ms);
// Follows the system's clock again, from where the held one stood on; it
// never goes back.
void ClockRelease();

}  // namespace platform
