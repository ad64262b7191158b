#include "app/LoadJob.h"

#include <algorithm>
#include <utility>

#include <QtConcurrent/QtConcurrentRun>

#include "app/ListingModel.h"
#include "app/WorkHold.h"
#include "app/platform/RunGuarded.h"
#include "block/BlockLoad.h"
#include "block/MemoryNeed.h"

namespace korvale::app {

namespace {
// A slice converts rows for at least MinSliceMs and for twice the time the
// event loop took since the last slice (mostly the frame just drawn), so
// drawing costs at most a third of a load however slow the GL is, and at
// most MaxSliceMs pass without input being served.
constexpr qint64 MinSliceMs = 16;
constexpr qint64 MaxSliceMs = 100;
}  // namespace

LoadJob::LoadJob(korvale::block::MeshStore& store, int slot, std::unique_ptr<korvale::block::BlockLoad> load,
                 ListingModel* model, QObject* parent)
    : QObject(parent), m_store(store), m_slot(slot), m_path(load->Path()), m_load(std::move(load)), m_model(model)
{
    m_timer.setInterval(0);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LoadJob::Slice);
    connect(&m_measure, &QFutureWatcher<std::optional<QString>>::finished, this, &LoadJob::MeasureEnded);
    connect(&m_read, &QFutureWatcher<std::optional<QString>>::finished, this, &LoadJob::ReadEnded);
}

LoadJob::~LoadJob()
{
    if (m_load && m_read.isRunning()) m_load->StopReading();
}

void LoadJob::Run(int maxRowsPerSlice)
{
    m_maxRows = maxRowsPerSlice;
    m_running = true;
    // The threads hold the load too, so a job that goes while they work
    // leaves them a load to finish with.
    auto need = std::make_shared<std::uint64_t>(0);
    m_measure.setFuture(QtConcurrent::run([load = m_load, need] { return CatchError([&] { *need = load->MemoryNeed(); }); }));
    m_needOut = need;
}

void LoadJob::MeasureEnded()
{
    m_measureError = m_measure.result();
    m_need = *m_needOut;
    m_measured = true;
    emit Measured(m_slot);
}

void LoadJob::Admit(korvale::base::MemoryBudget::Reservation memory)
{
    m_memory = std::move(memory);
    m_admitted = true;
    if (!m_notice.isEmpty()) {
        m_notice.clear();
        emit NoticeChanged(m_slot);
    }
    m_read.setFuture(QtConcurrent::run([load = m_load] {
        return CatchError([&] {
            PassHoldPlace(HoldPlace::FileRead);
            load->Read();
        });
    }));
}

void LoadJob::Refuse(const QString& error) { End(error); }

void LoadJob::Cancel()
{
    m_timer.stop();
    // Whatever the threads still finish is heard by nobody.
    disconnect(&m_measure, nullptr, this, nullptr);
    disconnect(&m_read, nullptr, this, nullptr);
    disconnect(this, nullptr, nullptr, nullptr);
    if (m_load && m_read.isRunning()) m_load->StopReading();
    m_load.reset();  // the threads keep theirs until they end
    m_memory.Release();
    m_running = false;
    m_succeeded = false;
}

void LoadJob::SetWaiting(const QString& notice)
{
    if (notice == m_notice) return;
    m_notice = notice;
    emit NoticeChanged(m_slot);
}

// The first slice runs at once: a block that converts within it shows
// complete in the frame that Started asked for.
void LoadJob::ReadEnded()
{
    auto error = m_read.result();
    if (!error) error = CatchError([this] { m_load->Start(); });
    m_model->SetInfoLines(m_load->InfoLines());
    const std::string notice = m_load->Notice();
    m_notice = QString::fromUtf8(notice.data(), static_cast<qsizetype>(notice.size()));
    if (error) {
        End(error);
        return;
    }
    emit Started(m_slot);
    m_clock.start();
    m_lastSliceEnd = 0;
    Slice();
}

void LoadJob::Slice()
{
    const qint64 begin = m_clock.elapsed();
    const qint64 budget = std::clamp(2 * (begin - m_lastSliceEnd), MinSliceMs, MaxSliceMs);
    bool more = true;
    int rows = 0;
    const auto error = CatchError([&] {
        do {
            more = m_load->ConvertNextRow() && !m_load->Finished();
        } while (more && m_clock.elapsed() - begin < budget && ++rows != m_maxRows);
    });
    const int converted = m_store.ConvertedCounts[static_cast<std::size_t>(m_slot)];
    m_model->ShowPoints(converted);
    m_lastSliceEnd = m_clock.elapsed();
    emit Progress(m_slot, converted);
    if (!error && more) {
        m_timer.start();
        return;
    }
    End(error);
}

void LoadJob::End(const std::optional<QString>& error)
{
    m_running = false;
    m_succeeded = !error && m_load->Finished();
    m_load.reset();  // the file's lines are no longer needed
    // The block stays in the store; what the read took is given back.
    m_memory.ShrinkTo(m_succeeded ? korvale::block::StoreBytesOfSlot(m_store, m_slot) : 0);
    emit Ended(m_slot, m_succeeded, error.value_or(QString()));
}

}  // namespace korvale::app
