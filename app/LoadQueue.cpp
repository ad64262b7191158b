/*
 * Lets load jobs start in the order they were added, each as soon as the process-wide memory
 * budget can reserve what it needs. A job waits in one list until Admit either moves it to the
 * admitted list with its reservation or refuses it. Adding a job starts nothing by itself: its
 * Measured or Ended signal, or a removal, starts a timer whose timeout runs Admit.
 */
#include "app/LoadQueue.h"

#include <algorithm>

#include "app/LoadJob.h"
#include "base/Error.h"

namespace korvale::app {

namespace {

namespace base = korvale::base;

QString Japanese(const base::Error& error) { return QString::fromStdString(error.Text(base::Language::Japanese)); }

QString WaitingText(std::uint64_t need, const base::MemoryBudget& budget)
{
    return QStringLiteral("メモリの空きを待っています（必要 %1、予算 %2 のうち %3 を使用中）")
        .arg(QString::fromStdString(base::MemorySizeText(need)), QString::fromStdString(base::MemorySizeText(budget.Total())),
             QString::fromStdString(base::MemorySizeText(budget.InUse())));
}

}  // namespace

LoadQueue::LoadQueue(QObject* parent) : QObject(parent)
{
    // Single shot at zero delay: several signals in one turn of the event loop end in one Admit,
    // which runs outside the sender's own code.
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, &LoadQueue::Admit);
}

void LoadQueue::Add(LoadJob* job)
{
    m_waiting.push_back(job);
    connect(job, &LoadJob::Measured, this, &LoadQueue::AdmitSoon);
    connect(job, &LoadJob::Ended, this, [this, job] {
        std::erase(m_admitted, job);
        AdmitSoon();
    });
}

void LoadQueue::Remove(LoadJob* job)
{
    std::erase(m_waiting, job);
    std::erase(m_admitted, job);
    AdmitSoon();
}

void LoadQueue::AdmitSoon() { m_soon.start(); }

bool LoadQueue::AnyInFlight() const { return !m_admitted.empty(); }

// Run from the event loop alone. What is refused is handed on after the look
// at the queue, whose receiver may show a box and run the event loop.
void LoadQueue::Admit()
{
    base::MemoryBudget& budget = base::ProcessMemoryBudget();
    QList<LoadJob*> refused;
    QStringList errors;
    const auto refuse = [&](QString error) {
        refused.push_back(m_waiting.front());
        errors.push_back(std::move(error));
        m_waiting.pop_front();
    };
    while (!m_waiting.empty()) {
        LoadJob* job = m_waiting.front();
        if (!job->IsMeasured()) break;  // its turn is kept until it is
        if (job->MeasureError()) {
            refuse(*job->MeasureError());
            continue;
        }
        const std::string path = job->Path();
        // More than the whole budget can never be reserved, so the job is refused now instead of
        // blocking the front for good.
        if (job->Need() > budget.Total()) {
            refuse(Japanese(base::Error(path, base::MessageId::MemoryNeedTooLarge,
                                        {base::MemorySizeText(job->Need()), base::MemorySizeText(budget.Total())})));
            continue;
        }
        if (auto memory = budget.TryReserve(job->Need())) {
            m_waiting.pop_front();
            // Listed before the call, so that an Ended sent from within Admit already finds the
            // job to erase.
            m_admitted.push_back(job);
            job->Admit(std::move(*memory));
            continue;
        }
        // With no admitted job left, no Ended will come to free memory. With a need of 3, a total
        // of 8 and 6 in use, the job waits while another is in flight and is refused otherwise.
        if (!AnyInFlight()) {
            refuse(Japanese(base::Error(path, base::MessageId::LoadNeverFits,
                                        {base::MemorySizeText(job->Need()), base::MemorySizeText(budget.Total()),
                                         base::MemorySizeText(budget.InUse())})));
            continue;
        }
        // Later jobs do not overtake the front one, even when they would fit.
        break;
    }
    for (LoadJob* job : m_waiting)
        if (job->IsMeasured()) job->SetWaiting(WaitingText(job->Need(), budget));
    if (!refused.isEmpty()) emit Refused(refused, errors);
}

}  // namespace korvale::app
