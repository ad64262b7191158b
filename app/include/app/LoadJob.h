// One load of a file into a tab. The file is read on a worker thread (the
// load's Read touches no store), so no file, however large or slow, keeps
// the windows from answering; back on the GUI thread the slot is prepared and
// a few grid rows are converted per slice of the event loop, so the block
// grows on screen. Each load reads into buffers of its own.
#pragma once

#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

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

    /// Reads the file on a worker thread; then prepares the slot (the model
    /// shows the info lines), emits Started and converts the rows in slices,
    /// the first at once, with Progress after each. Ended comes at the end,
    /// also when the read or the preparation failed (the info lines written
    /// until then stay shown). maxRowsPerSlice > 0 caps the rows of a slice.
    void Run(int maxRowsPerSlice = 0);

    bool Running() const { return m_running; }
    bool Succeeded() const { return m_succeeded; }
    /// What the user should be told beside the listing (BlockLoad::Notice),
    /// known once the slot has been prepared; empty when there is nothing.
    const QString& Notice() const { return m_notice; }

signals:
    /// The slot is prepared: info lines, outline and scene center are set.
    void Started(int slot);
    /// After each slice: the points converted so far.
    void Progress(int slot, int pointsConverted);
    /// The load is over: all rows converted, or stopped by the error given.
    void Ended(int slot, bool succeeded, const QString& error);

private:
    void ReadEnded();
    void Slice();
    void End(const std::optional<QString>& error);

    korvale::block::MeshStore& m_store;
    int m_slot;
    std::shared_ptr<korvale::block::BlockLoad> m_load;  // shared with the reading thread
    ListingModel* m_model;
    QString m_notice;
    QFutureWatcher<std::optional<QString>> m_read;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastSliceEnd = 0;
    int m_maxRows = 0;
    bool m_running = false;
    bool m_succeeded = false;
};

}  // namespace korvale::app
