/*
 * Gates at named places in the program, which a WorkHold closes for its lifetime. Worker threads
 * block in PassHoldPlace until their arrival number is released or the gate opens, while HeldAt
 * only reports the hold, for callers that must not block. With no hold in force, passing costs one
 * atomic read.
 */
#include "app/WorkHold.h"

#include <array>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>

namespace korvale::app {

namespace {

struct Place {
    std::atomic<bool> Held{false};  // written under Mutex; read first without it
    std::mutex Mutex;
    std::condition_variable Changed;
    int LetThrough = 0;
    int Arrivals = 0;
    int OnHolder = 0;
    // Numbers stay in the set, so a release made before its arrival still counts.
    std::set<int> Released;
    std::thread::id Holder;
};

std::array<Place, static_cast<std::size_t>(HoldPlace::Count)> g_places;

Place& PlaceOf(HoldPlace place) { return g_places[static_cast<std::size_t>(place)]; }

// Under p.Mutex, with the place held: whether this arrival goes on at once.
bool Passes(Place& p)
{
    if (p.LetThrough > 0) {
        --p.LetThrough;
        return true;
    }
    return false;
}

}  // namespace

void PassHoldPlace(HoldPlace place)
{
    Place& p = PlaceOf(place);
    if (!p.Held.load(std::memory_order_acquire)) return;
    std::unique_lock lock(p.Mutex);
    // Asked again under the lock, since the hold may have ended after the first look.
    if (!p.Held.load(std::memory_order_relaxed) || Passes(p)) return;
    // The holder's own thread would wait for a release that it has to make itself, so it is
    // counted and let go on.
    if (std::this_thread::get_id() == p.Holder) {
        ++p.OnHolder;
        return;
    }
    // Numbers start at 1 and skip those let through: with letThrough 1, the second arrival is
    // number 1 and Release(1) frees it.
    const int number = ++p.Arrivals;
    p.Changed.wait(lock, [&] { return !p.Held.load(std::memory_order_relaxed) || p.Released.count(number) > 0; });
}

bool HeldAt(HoldPlace place)
{
    Place& p = PlaceOf(place);
    if (!p.Held.load(std::memory_order_acquire)) return false;
    const std::lock_guard lock(p.Mutex);
    if (!p.Held.load(std::memory_order_relaxed) || Passes(p)) return false;
    // Each held poll counts, so a caller that retries keeps raising the number.
    ++p.Arrivals;
    return true;
}

WorkHold::WorkHold(HoldPlace place, int letThrough) : m_place(place)
{
    Place& p = PlaceOf(place);
    const std::lock_guard lock(p.Mutex);
    // A place takes one hold at a time, as its counters are shared.
    assert(!p.Held.load());
    p.LetThrough = letThrough;
    p.Arrivals = 0;
    p.OnHolder = 0;
    p.Released.clear();
    p.Holder = std::this_thread::get_id();
    p.Held.store(true, std::memory_order_release);
}

WorkHold::~WorkHold() { Open(); }

int WorkHold::Held() const
{
    Place& p = PlaceOf(m_place);
    const std::lock_guard lock(p.Mutex);
    return p.Arrivals;
}

int WorkHold::OnHolderThread() const
{
    Place& p = PlaceOf(m_place);
    const std::lock_guard lock(p.Mutex);
    return p.OnHolder;
}

void WorkHold::Release(int number)
{
    Place& p = PlaceOf(m_place);
    {
        const std::lock_guard lock(p.Mutex);
        p.Released.insert(number);
    }
    // Waiters look for different numbers, so waking just one could miss the right one.
    p.Changed.notify_all();
}

void WorkHold::Open()
{
    Place& p = PlaceOf(m_place);
    {
        const std::lock_guard lock(p.Mutex);
        p.Held.store(false, std::memory_order_release);
    }
    p.Changed.notify_all();
}

}  // namespace korvale::app
