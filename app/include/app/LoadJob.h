// One load of a file into a tab, run in slices on the event loop: the file is
// read and the slot prepared at once, then a few grid rows are converted per
// slice, so the block grows on screen and the windows stay responsive. Each
// load reads from buffers of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "mesh/MeshStore.h"

namespace korvale::mesh {
class BlockLoad;
}

namespace korvale::app {

class ListingModel;

class LoadJob : public QObject {
    Q_OBJECT
public:
    /// load fills slot `slot` of store.
    LoadJob(korvale::mesh::MeshStore& store, int slot, std::unique_ptr<korvale::mesh::BlockLoad> load,
            ListingModel* model, QObject* parent);
    ~LoadJob() override;

    /// Reads the file and prepares the slot; the model then shows the info
    /// lines. Returns the error text when that failed (the info lines written
    /// until then stay shown).
    std::optional<QString> Start();
    /// Converts the rows in slices, the first at once; Progress after each,
    /// Ended at the end. maxRowsPerSlice > 0 caps the rows of a slice.
    void Run(int maxRowsPerSlice = 0);

    bool Running() const { return m_running; }
    bool Succeeded() const { return m_succeeded; }

signals:
    /// After each slice: the points converted so far.
    void Progress(int slot, int pointsConverted);
    /// The load is over: all rows converted, or stopped by the error given.
    void Ended(int slot, bool succeeded, const QString& error);

private:
    void Slice();

    korvale::mesh::MeshStore& m_store;
    int m_slot;
    std::unique_ptr<korvale::mesh::BlockLoad> m_load;
    ListingModel* m_model;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastSliceEnd = 0;
    int m_maxRows = 0;
    bool m_running = false;
    bool m_succeeded = false;
};

}  // namespace korvale::app
