// Stopping a run when the user asks, by Ctrl-C (SIGINT) or SIGTERM. The first
// signal removes every scratch file of the process at once (the handler makes
// only calls a signal handler may) and asks the work to stop: workers look
// between rows, strips and tiles (StopRequested, ThrowIfStopped), GDAL's calls
// through their progress callbacks, memory waits as they wait; the run then
// unwinds, removing what it had begun, says so in one line and ends by the
// same signal (EndBySignal), so its exit status names it. A second signal
// ends the process at once, its scratch files removed first.
#pragma once

#include <atomic>
#include <string>

namespace korvale::base {

enum class SignalAction {
    Stop,  // the first signal asks the work to stop; the program ends by it later
    End,   // every signal ends the process at once (a window, which has no run to unwind)
};

/// Installs the handler of SIGINT and SIGTERM, except for one that was
/// ignored on entry (a job started in the background). Once per process, at
/// start-up.
void HandleStopSignals(SignalAction action);

/// True once a stop was asked for; never false again.
const std::atomic<bool>& StopFlag() noexcept;
bool StopRequested() noexcept;
/// The signal that asked for the stop; 0 when none did.
int StopSignal() noexcept;
/// Asks the work to stop as the signal does (without removing scratch files).
void RequestStop(int signal) noexcept;
/// Throws Error(path, Stopped) once a stop was asked for.
void ThrowIfStopped(const std::string& path = {});

/// "SIGINT", "SIGTERM", or "signal N".
std::string SignalName(int signal);

/// Removes the process's scratch files and ends it by signal, as if the
/// signal had not been handled: the exit status of a shell says 128 + signal.
[[noreturn]] void EndBySignal(int signal) noexcept;

/// A place where a test can hold the work, so that it can signal a run that
/// is known to be there: when the environment variable KORVALE_TEST_HOLD
/// names place, prints "held: PLACE" on stderr and waits until a stop is
/// asked for. Elsewhere it returns at once (one comparison once the variable
/// has been read).
void HoldForTest(const char* place) noexcept;

}  // namespace korvale::base
