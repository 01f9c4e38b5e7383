#pragma once

// Waits that keep the GUI thread's event loop running: timers, port events and queued calls
// are handled while they last, and a handler may start another wait.

#include <atomic>
#include <cstdint>

namespace pendlor::foundation {

// Waits ms milliseconds; returns at once for 0.
void DelayWithMessages(uint32_t ms);

// Waits until flag is set by an event handler or timeoutMs passes; returns the elapsed
// milliseconds. TimedOut is false when the flag was set, also during the last pass; a
// timeout of 0 returns 0 at once.
uint32_t WaitForFlag(const bool& flag, uint32_t timeoutMs, bool& timedOut);
uint32_t WaitForFlag(const std::atomic<bool>& flag, uint32_t timeoutMs, bool& timedOut);

} // namespace pendlor::foundation
