// PumpUntil on the layer's message loop; PumpProgram on the program's.
#include "pump.h"

#include "platform/window.h"
#include "win/testseam.h"

// Runs message loops until a condition holds or time runs out, either through the platform layer
// or, in PumpProgram, with the caller's own translate step for each message.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    return platform::PumpMessagesUntil(done, timeoutMs);
}

bool PumpProgram(TranslateStep translate, const std::function<bool()>& done, int timeoutMs,
                 const std::function<void()>& onTurn) {
    const DWORD start = GetTickCount();
    MSG msg;
    while (!done()) {
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (GetTickCount() - start > static_cast<DWORD>(timeoutMs)) return false;
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            platform::Ui()->Wait(5);
            continue;
        }
        // A quit message ends the loop early and never reaches translate.
        if (msg.message == WM_QUIT) return done();
        translate(&msg);
        if (onTurn) onTurn();
    }
    return true;
}
