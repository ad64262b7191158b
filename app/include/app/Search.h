// The search for mesh files below a directory: the catalogue's walk
// (catalog/DirectoryWalk.h) run in slices on the event loop, so the windows
// stay responsive on large trees.
#pragma once

#include <filesystem>

#include <QObject>
#include <QTimer>

#include "catalog/DirectoryWalk.h"

namespace korvale::app {

/// A walk driven by a zero timer, a bounded amount of work per slice.
class SearchJob : public QObject {
    Q_OBJECT
public:
    SearchJob(const std::filesystem::path& root, korvale::catalog::WalkEvents events, QObject* parent);

    void Start() { m_timer.start(); }
    /// Stops the walk for good; no event is reported afterwards.
    void Cancel();
    bool Running() const { return m_timer.isActive(); }

signals:
    /// The walk is complete (never emitted after Cancel).
    void Finished();

private:
    void Slice();

    korvale::catalog::DirectoryWalk m_walk;
    QTimer m_timer;
    bool m_cancelled = false;
};

}  // namespace korvale::app
