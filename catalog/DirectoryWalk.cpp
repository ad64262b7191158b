/*
 * Walks a directory tree with an explicit stack in place of recursion, so that it can pause
 * between entries and resume. Push lists and sorts one directory as a new top frame; Step works on
 * that frame, and comes back to a subdirectory's own entry once its contents are done. The root is
 * listed in the constructor, so DirectoryFailed may be called before the constructor returns.
 */
#include "catalog/DirectoryWalk.h"

#include <algorithm>
#include <utility>

#include "base/Utf8Path.h"

namespace korvale::catalog {

namespace fs = std::filesystem;

namespace {

// The entry's own name as UTF-8, without forming a path for it.
std::string NameOf(const fs::path& path)
{
#ifdef _WIN32
    return base::Utf8OfPath(path.filename());
#else
    const std::string& text = path.native();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole text is the name.
    return text.substr(text.rfind('/') + 1);
#endif
}

}  // namespace

DirectoryWalk::DirectoryWalk(const fs::path& root, WalkEvents events) : m_events(std::move(events))
{
    Push(root);
}

// The listing's types cost no call per entry where the file system gives
// them with the names (most do); only where it does not does the library
// ask for each entry.
void DirectoryWalk::Push(const fs::path& dir)
{
    Frame frame;
    frame.Dir = dir;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        Listed type = Listed::Unknown;
        // Asked first because is_directory follows links: a link to a directory would otherwise be
        // descended into.
        if (entry.is_symlink(typeError))
            type = Listed::Link;
        else if (!typeError && entry.is_directory(typeError))
            type = Listed::Directory;
        else if (!typeError && entry.is_regular_file(typeError))
            type = Listed::RegularFile;
        else if (!typeError)
            type = Listed::Other;
        frame.Entries.push_back({NameOf(entry.path()), type});
    }
    if (ec) {
        if (m_events.DirectoryFailed) m_events.DirectoryFailed(dir, ec);
        // A listing that broke off midway is dropped whole; its empty frame is still pushed, and
        // Step pops it like a finished one.
        frame.Entries.clear();
    }
    std::sort(frame.Entries.begin(), frame.Entries.end(),
              [](const Entry& a, const Entry& b) { return NameBefore(a.Name, b.Name); });
    m_stack.push_back(std::move(frame));
}

bool DirectoryWalk::Step(int maxEntries)
{
    // Popping a frame costs nothing of the limit; a subdirectory costs two, one when entered and
    // one when its own name is checked.
    for (int handled = 0; handled < maxEntries && !m_stack.empty();) {
        Frame& frame = m_stack.back();
        if (frame.Next == frame.Entries.size()) {
            m_stack.pop_back();
            // The parent's Next still points at the directory just finished; the flag stops a
            // second descent and lets its name be checked, so "a.mem/b.mem" is reported before
            // "a.mem".
            if (!m_stack.empty()) m_stack.back().Descended = true;
            continue;
        }
        const Entry& entry = frame.Entries[frame.Next];
        if (entry.Type == Listed::Directory && !frame.Descended) {
            const fs::path path = frame.Dir / base::PathOfUtf8(entry.Name);
            if (m_events.DirectoryEntered) m_events.DirectoryEntered(path);
            Push(path);  // invalidates frame and entry
            ++handled;
            continue;
        }
        // Left set, it would make the next entry, if a directory, pass unsearched.
        frame.Descended = false;
        ++handled;
        const FileKind kind = KindOfName(entry.Name);
        if (kind != FileKind::None) Report(frame, entry, kind);
        ++frame.Next;
    }
    return !m_stack.empty();
}

void DirectoryWalk::Report(const Frame& frame, const Entry& entry, FileKind kind)
{
    if (!m_events.NameMatched) return;
    const fs::path path = frame.Dir / base::PathOfUtf8(entry.Name);
    std::error_code ec;
    FoundType found = FoundType::Unknown;
    switch (entry.Type) {
    case Listed::RegularFile: found = FoundType::RegularFile; break;
    case Listed::Directory: found = FoundType::Directory; break;
    case Listed::Other: found = FoundType::Other; break;
    case Listed::Link:
    case Listed::Unknown: {
        // Only here is the entry looked at: a link is followed to see what
        // it leads to.
        const fs::file_status status = fs::status(path, ec);
        // Not found means a broken link only for a listed link; an entry of unknown type stays
        // Unknown.
        if (fs::is_regular_file(status))
            found = FoundType::RegularFile;
        else if (fs::is_directory(status))
            found = FoundType::Directory;
        else if (status.type() == fs::file_type::not_found)
            found = entry.Type == Listed::Link ? FoundType::BrokenLink : FoundType::Unknown;
        else if (fs::exists(status))
            found = FoundType::Other;
        // Looking up a broken link can set an error though the answer is known.
        if (found != FoundType::Unknown) ec.clear();
        break;
    }
    }
    m_events.NameMatched(path, kind, found, ec);
}

}  // namespace korvale::catalog
