// The search for mesh files below a directory: the catalogue's walk
// (catalog/DirectoryWalk.h) run in slices on the event loop, so the windows
// stay responsive on large trees. What may take long for one entry (listing
// the tiles of a zip, which inflates the zips inside it) runs on a worker
// thread while the walk waits, so the entries still come in walk order.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include "catalog/DirectoryWalk.h"

namespace korvale::app {

/// A walk driven by a zero timer, a bounded amount of work per slice.
class SearchJob : public QObject {
    Q_OBJECT
public:
    SearchJob(const std::filesystem::path& root, korvale::catalog::WalkEvents events, QObject* parent);

    /// Work for an entry: Read runs on a worker thread and gives what to do
    /// with its result on this thread.
    using EntryWork = std::function<std::function<void()>()>;

    void Start() { m_timer.start(); }
    /// Stops the walk for good; no event is reported afterwards, and no work
    /// queued or running is finished.
    void Cancel();
    /// The walk, or work for its entries, is still going on.
    bool Running() const { return m_timer.isActive() || m_working || !m_queue.empty(); }

    /// From a walk event: the entry's work, after the work queued before it.
    /// quick work with nothing before it runs at once, on this thread; other
    /// work runs on a worker, and the walk waits for it.
    void Queue(EntryWork work, bool quick);

signals:
    /// The walk is complete (never emitted after Cancel).
    void Finished();

private:
    void Slice();
    // Starts the next queued work; false when none is queued.
    bool StartWork();
    void WorkEnded();

    korvale::catalog::DirectoryWalk m_walk;
    QTimer m_timer;
    bool m_cancelled = false;
    std::deque<EntryWork> m_queue;
    QFutureWatcher<std::function<void()>> m_work;
    bool m_working = false;
};

}  // namespace korvale::app
