#include "app/Search.h"

#include <utility>

#include <QElapsedTimer>

#include "app/platform/RunGuarded.h"

namespace korvale::app {

namespace {

// Work per slice: long enough to make progress, short enough to keep the
// windows answering input.
constexpr int SliceBudgetMs = 12;
constexpr int EntriesPerStep = 32;

}  // namespace

SearchJob::SearchJob(const std::filesystem::path& root, korvale::catalog::WalkEvents events, QObject* parent)
    : QObject(parent), m_walk(root, std::move(events))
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
