#include "app/Search.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <QElapsedTimer>

#include "app/platform/RunGuarded.h"

namespace korvale::app {

namespace fs = std::filesystem;

namespace {

// Work per slice: long enough to make progress, short enough to keep the
// windows answering input.
constexpr int SliceBudgetMs = 12;
constexpr int EntriesPerStep = 32;

template <class Char>
Char AsciiUpper(Char c)
{
    return (c >= Char('a') && c <= Char('z')) ? Char(c - Char('a') + Char('A')) : c;
}

// The order NTFS lists a directory in: names compared after upper-casing,
// exact names breaking ties so the order is total.
bool NameBefore(const fs::path& a, const fs::path& b)
{
    const auto& x = a.native();
    const auto& y = b.native();
    const auto upperLess = [](auto c, auto d) { return AsciiUpper(c) < AsciiUpper(d); };
    if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), upperLess)) return true;
    if (std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end(), upperLess)) return false;
    return x < y;
}

}  // namespace

bool NameMarksMesh(const fs::path& name)
{
    using Char = fs::path::value_type;
    const auto& text = name.native();
    static const Char pattern[] = {Char('.'), Char('M'), Char('E'), Char('M')};
    return std::search(text.begin(), text.end(), std::begin(pattern), std::end(pattern),
                       [](Char c, Char p) { return AsciiUpper(c) == p; }) != text.end();
}

DirectoryWalk::DirectoryWalk(fs::path root, SearchEvents events) : m_events(std::move(events))
{
    Push(root);
}

void DirectoryWalk::Push(const fs::path& dir)
{
    Frame frame;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        const auto status = it->symlink_status(typeError);
        frame.Entries.push_back({it->path(), !typeError && fs::is_directory(status)});
    }
    std::sort(frame.Entries.begin(), frame.Entries.end(), [](const Entry& a, const Entry& b) {
        return NameBefore(a.Path.filename(), b.Path.filename());
    });
    m_stack.push_back(std::move(frame));
}

bool DirectoryWalk::Step(int maxEntries)
{
    for (int handled = 0; handled < maxEntries && !m_stack.empty();) {
        Frame& frame = m_stack.back();
        if (frame.Next == frame.Entries.size()) {
            m_stack.pop_back();
            if (!m_stack.empty()) m_stack.back().Descended = true;
            continue;
        }
        const Entry entry = frame.Entries[frame.Next];
        if (entry.IsDirectory && !frame.Descended) {
            if (m_events.DirectoryEntered) m_events.DirectoryEntered(entry.Path);
            Push(entry.Path);  // invalidates frame
            ++handled;
            continue;
        }
        frame.Descended = false;
        ++frame.Next;
        ++handled;
        if (!NameMarksMesh(entry.Path.filename())) continue;
        if (m_events.NameMatched) m_events.NameMatched(entry.Path);
        std::error_code ec;
        if (fs::is_regular_file(fs::status(entry.Path, ec)) && m_events.MeshFileFound)
            m_events.MeshFileFound(entry.Path);
    }
    return !m_stack.empty();
}

SearchJob::SearchJob(fs::path root, SearchEvents events, QObject* parent)
    : QObject(parent), m_walk(std::move(root), std::move(events))
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SearchJob::Slice);
}

void SearchJob::Cancel()
{
    m_cancelled = true;
    m_timer.stop();
}

void SearchJob::Slice()
{
    QElapsedTimer clock;
    clock.start();
    const bool ran = RunGuarded([&] {
        while (!m_cancelled && m_walk.Step(EntriesPerStep) && clock.elapsed() < SliceBudgetMs) {
        }
    });
    if (!ran) Cancel();  // the error box has told the user; the search ends there
    if (m_cancelled || !m_walk.Done()) return;
    m_timer.stop();
    emit Finished();
}

}  // namespace korvale::app
