#include "app/Search.h"

#include <utility>

#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "app/WorkHold.h"
#include "app/platform/RunGuarded.h"

namespace korvale::app {

namespace {

// Work per slice: long enough to make progress, short enough to keep the
// windows answering input.
constexpr int SliceBudgetMs = 12;
constexpr int EntriesPerStep = 32;
constexpr int HeldRetryMs = 10;

}  // namespace

SearchJob::SearchJob(const std::filesystem::path& root, korvale::catalog::WalkEvents events, QObject* parent)
    : QObject(parent), m_walk(root, std::move(events))
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SearchJob::Slice);
    connect(&m_work, &QFutureWatcher<std::function<void()>>::finished, this, &SearchJob::WorkEnded);
}

void SearchJob::Cancel()
{
    m_cancelled = true;
    m_timer.stop();
    m_queue.clear();
}

void SearchJob::Queue(EntryWork work, bool quick)
{
    if (quick && !m_working && m_queue.empty()) {
        work()();
        return;
    }
    m_queue.push_back(std::move(work));
}

bool SearchJob::StartWork()
{
    if (m_queue.empty()) return false;
    m_working = true;
    m_timer.stop();
    m_work.setFuture(QtConcurrent::run([work = std::move(m_queue.front())] {
        PassHoldPlace(HoldPlace::EntryListing);
        return work();
    }));
    m_queue.pop_front();
    return true;
}

// The walk goes on once the queue is empty again.
void SearchJob::WorkEnded()
{
    m_working = false;
    if (m_cancelled) return;
    const auto then = m_work.result();
    const bool ran = RunGuarded([&] { then(); });
    if (!ran) {
        Cancel();
        return;
    }
    if (!StartWork()) m_timer.start();
}

void SearchJob::Slice()
{
    QElapsedTimer clock;
    clock.start();
    bool held = false;
    const bool ran = RunGuarded([&] {
        while (!m_cancelled && m_queue.empty() && !(held = HeldAt(HoldPlace::SearchStep)) &&
               m_walk.Step(EntriesPerStep) && clock.elapsed() < SliceBudgetMs) {
        }
    });
    if (!ran) Cancel();  // the error box has told the user; the search ends there
    // Held by a test: the walk tries again now and then, not at every turn of
    // the event loop.
    m_timer.setInterval(held ? HeldRetryMs : 0);
    if (m_cancelled || StartWork() || !m_walk.Done()) return;
    m_timer.stop();
    emit Finished();
}

}  // namespace korvale::app
