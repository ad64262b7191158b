// The viewer's loads and the memory budget (base/MemoryBudget.h): each load
// is admitted, in the order the loads were started, once its whole need
// (measured before the file is read) fits the budget; until then it waits,
// its tab saying so, and the windows answer all the while. A load whose need
// alone exceeds the budget is refused, and so is one that cannot fit while
// no load in flight would give memory back (the blocks loaded keep theirs).
#pragma once

#include <deque>

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "app/LoadJob.h"

namespace korvale::app {

class LoadQueue : public QObject {
    Q_OBJECT
public:
    explicit LoadQueue(QObject* parent);

    /// Queues a job that has just been started (LoadJob::Run); it is
    /// admitted once measured and its turn has come.
    void Add(LoadJob* job);
    /// Forgets a job that goes.
    void Remove(LoadJob* job);
    /// Looks at the queue again soon (a load measured or ended, memory given
    /// back), from the event loop.
    void AdmitSoon();

    /// Loads waiting for memory now.
    int Waiting() const { return static_cast<int>(m_waiting.size()); }

signals:
    /// Loads that will never be admitted, each with why, all those one look
    /// at the queue found (a "load all" beyond the budget finds many at
    /// once): the receiver ends each (LoadJob::Refuse) and may tell of them
    /// together. They have left the queue.
    void Refused(const QList<korvale::app::LoadJob*>& jobs, const QStringList& errors);

private:
    void Admit();
    bool AnyInFlight() const;

    std::deque<LoadJob*> m_waiting;
    std::deque<LoadJob*> m_admitted;  // until they end
    QTimer m_soon;
};

}  // namespace korvale::app
