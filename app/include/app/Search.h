// The search for mesh files below a directory: a depth-first walk that takes
// each directory's entries in name order, hidden and system entries included,
// and never follows a directory link (so a link loop cannot trap it). It runs
// in slices on the event loop so the windows stay responsive on large trees.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include <QObject>
#include <QTimer>

namespace korvale::app {

/// True when the name contains ".mem" anywhere, in any ASCII case.
bool NameMarksMesh(const std::filesystem::path& name);

/// What the walk reports, in walk order.
struct SearchEvents {
    /// A subdirectory, before it is searched.
    std::function<void(const std::filesystem::path&)> DirectoryEntered;
    /// An entry whose name marks a mesh file (directories included), after the
    /// subdirectory of that name, if it is one, has been searched.
    std::function<void(const std::filesystem::path&)> NameMatched;
    /// Right after NameMatched, when the entry is a regular file (or a link to one).
    std::function<void(const std::filesystem::path&)> MeshFileFound;
};

/// The walk itself, std only. A directory that cannot be listed contributes
/// nothing.
class DirectoryWalk {
public:
    DirectoryWalk(std::filesystem::path root, SearchEvents events);

    /// Handles up to maxEntries entries; false once the walk is complete.
    bool Step(int maxEntries);
    bool Done() const { return m_stack.empty(); }

private:
    struct Entry {
        std::filesystem::path Path;
        bool IsDirectory = false;  // a real directory, not a link to one
    };
    struct Frame {
        std::vector<Entry> Entries;
        std::size_t Next = 0;
        bool Descended = false;  // Entries[Next] has been searched as a directory
    };

    void Push(const std::filesystem::path& dir);

    SearchEvents m_events;
    std::vector<Frame> m_stack;
};

/// A walk driven by a zero timer, a bounded amount of work per slice.
class SearchJob : public QObject {
    Q_OBJECT
public:
    SearchJob(std::filesystem::path root, SearchEvents events, QObject* parent);

    void Start() { m_timer.start(); }
    /// Stops the walk for good; no event is reported afterwards.
    void Cancel();
    bool Running() const { return m_timer.isActive(); }

signals:
    /// The walk is complete (never emitted after Cancel).
    void Finished();

private:
    void Slice();

    DirectoryWalk m_walk;
    QTimer m_timer;
    bool m_cancelled = false;
};

}  // namespace korvale::app
