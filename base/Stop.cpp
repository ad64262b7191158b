#include "base/Stop.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "ProcessState.h"
#include "base/Error.h"

namespace korvale::base {

namespace {

std::atomic<int> g_action{static_cast<int>(SignalAction::Stop)};

// Ends the process by sig with the default action. Async-signal-safe.
[[noreturn]] void DieBy(int sig) noexcept
{
    std::signal(sig, SIG_DFL);
#ifndef _WIN32
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
#endif
    std::raise(sig);
    std::_Exit(128 + sig);  // where raising returned
}

extern "C" void OnStopSignal(int sig)
{
    ProcessState& process = ThisProcess();
    process.Scratch.RemoveFilesNow();
    int none = 0;
    const bool first = process.Signal.compare_exchange_strong(none, sig);
    if (!first || g_action.load() == static_cast<int>(SignalAction::End)) DieBy(sig);
    process.Stop.store(true);
#ifdef _WIN32
    std::signal(sig, OnStopSignal);  // Windows resets the handler to the default
#endif
}

}  // namespace

void HandleStopSignals(SignalAction action)
{
    g_action.store(static_cast<int>(action));
#ifdef _WIN32
    for (const int sig : {SIGINT, SIGTERM})
        if (std::signal(sig, OnStopSignal) == SIG_IGN) std::signal(sig, SIG_IGN);
#else
    struct sigaction handler {};
    handler.sa_handler = OnStopSignal;
    sigemptyset(&handler.sa_mask);
    // System calls go on after the handler: the work stops at its own checks.
    handler.sa_flags = SA_RESTART;
    for (const int sig : {SIGINT, SIGTERM}) {
        // A signal ignored on entry (a job started in the background, nohup)
        // stays ignored, as the shell meant.
        struct sigaction before {};
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(sig, &handler, nullptr);
    }
#endif
}

const std::atomic<bool>& StopFlag() noexcept { return ThisProcess().Stop; }

bool StopRequested() noexcept { return ThisProcess().Stop.load(std::memory_order_relaxed); }

int StopSignal() noexcept { return ThisProcess().Signal.load(); }

void RequestStop(int signal) noexcept
{
    ProcessState& process = ThisProcess();
    int none = 0;
    process.Signal.compare_exchange_strong(none, signal);
    process.Stop.store(true);
}

void ThrowIfStopped(const std::string& path)
{
    if (StopRequested()) throw Error(path, MessageId::Stopped);
}

std::string SignalName(int signal)
{
    if (signal == SIGINT) return "SIGINT";
    if (signal == SIGTERM) return "SIGTERM";
    return "signal " + std::to_string(signal);
}

void EndBySignal(int signal) noexcept
{
    ThisProcess().Scratch.RemoveFilesNow();
    std::fflush(stderr);
    DieBy(signal);
}

void HoldForTest(const char* place) noexcept
{
    static const char* const held = std::getenv("KORVALE_TEST_HOLD");
    if (held == nullptr || std::strcmp(held, place) != 0 || StopRequested()) return;
    std::fprintf(stderr, "held: %s\n", place);
    std::fflush(stderr);
    // Polled: a signal handler can set a flag but wake no one.
    while (!StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace korvale::base
