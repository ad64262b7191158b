// One load of a file into a tab. First its memory need is measured on a
// worker thread (a tile's metadata); the load then waits until it is admitted
// with its share of the memory budget (LoadQueue.h). The file is read on a
// worker thread (the load's Read touches no store), so no file, however large
// or slow, keeps the windows from answering; back on the GUI thread the slot
// is prepared and a few grid rows are converted per slice of the event loop,
// so the block grows on screen. Each load reads into buffers of its own; once
// it ends only its block's share of the budget stays with it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include "base/MemoryBudget.h"
#include "block/MeshStore.h"

namespace korvale::block {
class BlockLoad;
}

namespace korvale::app {

class ListingModel;

class LoadJob : public QObject {
    Q_OBJECT
public:
    /// load fills slot `slot` of store.
    LoadJob(korvale::block::MeshStore& store, int slot, std::unique_ptr<korvale::block::BlockLoad> load,
            ListingModel* model, QObject* parent);
    /// A read still running is asked to stop; it ends on its own thread.
    ~LoadJob() override;

    /// Measures the load's memory need on a worker thread, then emits
    /// Measured. Once admitted, reads the file on a worker thread; then
    /// prepares the slot (the model shows the info lines), emits Started and
    /// converts the rows in slices, the first at once, with Progress after
    /// each. Ended comes at the end, also when the measure, the read or the
    /// preparation failed or the load was refused (the info lines written
    /// until then stay shown). maxRowsPerSlice > 0 caps the rows of a slice.
    void Run(int maxRowsPerSlice = 0);

    /// The need is known (or its measure failed: MeasureError).
    bool IsMeasured() const { return m_measured; }
    const std::optional<QString>& MeasureError() const { return m_measureError; }
    std::uint64_t Need() const { return m_need; }
    /// Goes on with memory, its whole need, of the budget: the read starts.
    void Admit(korvale::base::MemoryBudget::Reservation memory);
    bool Admitted() const { return m_admitted; }
    /// Ends the load with the error instead (it never read).
    void Refuse(const QString& error);
    /// Stops the load where it is, for good, without Ended: no row is
    /// converted and no signal comes afterwards, a read under way is asked to
    /// stop (its thread ends on its own), and its memory is given back. The
    /// slot is the caller's to empty.
    void Cancel();
    /// What the tab says while the load waits for memory.
    void SetWaiting(const QString& notice);
    /// Gives its share of the budget back (a failed load's tab goes).
    void ReleaseMemory() { m_memory.Release(); }
    std::uint64_t MemoryHeld() const { return m_memory.Bytes(); }

    /// The file as the load names it (UTF-8).
    const std::string& Path() const { return m_path; }
    bool Running() const { return m_running; }
    bool Succeeded() const { return m_succeeded; }
    /// What the user should be told beside the listing (BlockLoad::Notice),
    /// known once the slot has been prepared; empty when there is nothing.
    const QString& Notice() const { return m_notice; }

signals:
    /// The need is measured, or its measure failed.
    void Measured(int slot);
    /// The notice changed while the load waits.
    void NoticeChanged(int slot);
    /// The slot is prepared: info lines, outline and scene center are set.
    void Started(int slot);
    /// After each slice: the points converted so far.
    void Progress(int slot, int pointsConverted);
    /// The load is over: all rows converted, or stopped by the error given.
    void Ended(int slot, bool succeeded, const QString& error);

private:
    void MeasureEnded();
    void ReadEnded();
    void Slice();
    void End(const std::optional<QString>& error);

    korvale::block::MeshStore& m_store;
    int m_slot;
    std::string m_path;
    std::shared_ptr<korvale::block::BlockLoad> m_load;  // shared with the reading thread
    ListingModel* m_model;
    QString m_notice;
    QFutureWatcher<std::optional<QString>> m_measure;
    QFutureWatcher<std::optional<QString>> m_read;
    std::uint64_t m_need = 0;
    std::shared_ptr<std::uint64_t> m_needOut;  // written by the measuring thread
    std::optional<QString> m_measureError;
    korvale::base::MemoryBudget::Reservation m_memory;
    bool m_measured = false;
    bool m_admitted = false;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastSliceEnd = 0;
    int m_maxRows = 0;
    bool m_running = false;
    bool m_succeeded = false;
};

}  // namespace korvale::app
