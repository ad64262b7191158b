// The catalogue's walk of a directory tree: depth first, names in the
// catalogue's order, hidden entries included, directory links never followed,
// each entry's type taken from the directory listing; it runs in steps, so a
// caller can keep a window answering between them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "catalog/Catalog.h"

namespace korvale::catalog {

/// What an entry whose name marks a file turned out to be, links followed.
enum class FoundType {
    RegularFile,  // a file, or a link to one: the catalogue's
    Directory,    // a directory (searched where it stands) or a link to one (not followed)
    Other,        // a FIFO, device or socket
    BrokenLink,   // a link that leads nowhere
    Unknown,      // its type could not be found out
};

/// What the walk reports, in walk order.
struct WalkEvents {
    /// A subdirectory, before it is searched.
    std::function<void(const std::filesystem::path&)> DirectoryEntered;
    /// A directory (the root or a subdirectory) that cannot be listed; it
    /// contributes nothing.
    std::function<void(const std::filesystem::path&, const std::error_code&)> DirectoryFailed;
    /// An entry whose name marks a kind of file, after the subdirectory of that
    /// name, if it is one, has been searched. error is set for Unknown.
    std::function<void(const std::filesystem::path&, FileKind, FoundType, const std::error_code& error)> NameMatched;
};

class DirectoryWalk {
public:
    /// Lists root at once (DirectoryFailed reports it when that fails).
    DirectoryWalk(const std::filesystem::path& root, WalkEvents events);

    /// Handles up to maxEntries entries; false once the walk is complete.
    bool Step(int maxEntries);
    bool Done() const { return m_stack.empty(); }

private:
    // The type the directory listing gives (a link is not followed).
    enum class Listed : unsigned char { RegularFile, Directory, Link, Other, Unknown };
    struct Entry {
        std::string Name;  // UTF-8
        Listed Type = Listed::Unknown;
    };
    struct Frame {
        std::filesystem::path Dir;
        std::vector<Entry> Entries;
        std::size_t Next = 0;
        bool Descended = false;  // Entries[Next] has been searched as a directory
    };

    void Push(const std::filesystem::path& dir);
    void Report(const Frame& frame, const Entry& entry, FileKind kind);

    WalkEvents m_events;
    std::vector<Frame> m_stack;
};

}  // namespace korvale::catalog
