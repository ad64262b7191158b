#include "app/LoadJob.h"

#include <algorithm>
#include <utility>

#include <QtConcurrent/QtConcurrentRun>

#include "app/ListingModel.h"
#include "app/WorkHold.h"
#include "app/platform/RunGuarded.h"
#include "mesh/BlockLoad.h"

namespace korvale::app {

namespace {
// A slice converts rows for at least MinSliceMs and for twice the time the
// event loop took since the last slice (mostly the frame just drawn), so
// drawing costs at most a third of a load however slow the GL is, and at
// most MaxSliceMs pass without input being served.
constexpr qint64 MinSliceMs = 16;
constexpr qint64 MaxSliceMs = 100;
}  // namespace

LoadJob::LoadJob(korvale::mesh::MeshStore& store, int slot, std::unique_ptr<korvale::mesh::BlockLoad> load,
                 ListingModel* model, QObject* parent)
    : QObject(parent), m_store(store), m_slot(slot), m_load(std::move(load)), m_model(model)
{
    m_timer.setInterval(0);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LoadJob::Slice);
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
    // The thread holds the load too, so a job that goes while it reads
    // leaves it a load to finish with.
    m_read.setFuture(QtConcurrent::run([load = m_load] {
        return CatchError([&] {
            PassHoldPlace(HoldPlace::FileRead);
            load->Read();
        });
    }));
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
    emit Ended(m_slot, m_succeeded, error.value_or(QString()));
}

}  // namespace korvale::app
