// PumpUntil on the layer's message loop.
#include "pump.h"

#include "win/testseam.h"

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    return platform::PumpMessagesUntil(done, timeoutMs);
}
