// The main window's loads into tabs: the entries chosen in the catalogue, all
// of them, or the files dropped onto either window, each new tab brought to
// the front; the progress bar and its cancel; closing a tab (its block leaves
// the scene and the store, its memory goes back to the budget); changing tabs
// from the keyboard; and the failures, told in one box however many come at
// once.
#include "app/FileInfo.h"
#include "app/SceneHooks.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "app/ListingModel.h"
#include "app/LoadJob.h"
#include "app/LoadQueue.h"
#include "app/platform/Dialogs.h"
#include "app/platform/RunGuarded.h"
#include "app/platform/Text.h"
#include "base/Utf8Path.h"
#include "block/GridLoad.h"
#include "mesh/MeshLoader.h"
#include "plot/GLPlot.h"

namespace korvale::app {

namespace fs = std::filesystem;
using korvale::block::MaxMeshTabs;

namespace {

// A box names at most this many failures; the others are counted.
constexpr qsizetype FailuresNamed = 10;

QString FailureText(const QStringList& failures)
{
    if (failures.size() == 1) return failures.front();
    QString text = QStringLiteral("%1 個のブロックを読み込めませんでした:\n").arg(failures.size()) +
                   failures.mid(0, FailuresNamed).join(QLatin1Char('\n'));
    if (failures.size() > FailuresNamed) text += QStringLiteral("\nほか %1 個").arg(failures.size() - FailuresNamed);
    return text;
}

bool HoldsLocalPaths(const QMimeData* data)
{
    if (!data || !data->hasUrls()) return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace

void TFFileInfo::ListViewFIDblClick() { LoadItems(ListViewFI->selectedItems()); }

void TFFileInfo::LoadAllClick()
{
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < ListViewFI->topLevelItemCount(); ++i) items.push_back(ListViewFI->topLevelItem(i));
    LoadItems(items);
}

void TFFileInfo::ListViewFIContextPopup(const QPoint& position)
{
    LoadSelected->setEnabled(!ListViewFI->selectedItems().isEmpty());
    LoadAll->setEnabled(ListViewFI->topLevelItemCount() > 0);
    PopupMenuCatalogue->popup(ListViewFI->viewport()->mapToGlobal(position));
}

// The selection comes in the order it was made; the tabs come in the
// catalogue's.
void TFFileInfo::LoadItems(QList<QTreeWidgetItem*> items)
{
    std::sort(items.begin(), items.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return ListViewFI->indexOfTopLevelItem(a) < ListViewFI->indexOfTopLevelItem(b);
    });
    std::vector<LoadRequest> requests;
    for (const QTreeWidgetItem* item : items) requests.push_back(RequestOfItem(item));
    StartLoads(requests);
}

int TFFileInfo::FreeSlot() const
{
    for (std::size_t n = 0; n < m_sheets.size(); ++n)
        if (!m_sheets[n] && !m_closing[n]) return static_cast<int>(n);
    return -1;
}

void TFFileInfo::StartLoads(const std::vector<LoadRequest>& requests)
{
    if (requests.empty()) return;
    const auto refuseRest = [this] {
        ShowWarning(this, QStringLiteral("これ以上ブロックを読み込めません（最大 %1 タブ）").arg(MaxMeshTabs));
    };
    if (FreeSlot() < 0) return refuseRest();
    const bool shown = RunGuarded([&] {
        if (!FPlot->isVisible()) {
            FPlot->show();
            InstallPlotHooks();
        } else if (!FPlot->DrawHook) {
            InstallPlotHooks();
        }
    });
    if (!shown) return;
    // Many blocks at once end framed together.
    if (requests.size() > 1) m_fitWhenIdle = true;
    for (const LoadRequest& request : requests) {
        const int n = FreeSlot();
        if (n < 0) return refuseRest();
        if (!RunGuarded([&] { StartLoad(n, request); })) return;
    }
}

void TFFileInfo::StartLoad(int n, const LoadRequest& request)
{
    const auto slot = static_cast<std::size_t>(n);
    m_choiceResets.push_back({n, m_store->SelectedTab});
    m_store->SelectedTab = -1;
    m_newest = n;

    m_captions[slot] = TabCaption(request.Block, request.Region);
    AddTabSheet(n, m_captions[slot]);
    {
        // The new tab comes to the front; only the user's choice of a tab
        // raises a block.
        const QSignalBlocker blocker(PageControlBox);
        PageControlBox->setCurrentWidget(m_sheets[slot]);
    }
    if (korvale::catalog::IsDemKind(request.Kind))
        LoadDemTile(request.Tile, request.Region);
    else
        LoadMeshFile(request.Path, request.Region);
}

void TFFileInfo::LoadMeshFile(const std::string& path, const QString& regionName)
{
    m_tiles[static_cast<std::size_t>(m_newest)].reset();
    LoadBlock(std::make_unique<korvale::mesh::MeshLoad>(*m_store, m_newest, path, GisDatumShift(m_gisDirectory)),
              korvale::base::PathOfUtf8(path), regionName);
}

void TFFileInfo::LoadDemTile(const korvale::dem::DemTilePath& tile, const QString& regionName)
{
    m_tiles[static_cast<std::size_t>(m_newest)] = tile;
    LoadBlock(std::make_unique<korvale::block::GridLoad>(*m_store, m_newest, tile), tile.File, regionName);
}

void TFFileInfo::LoadBlock(std::unique_ptr<korvale::block::BlockLoad> load, const fs::path& input,
                           const QString& regionName)
{
    const int tab = m_newest;
    const auto slot = static_cast<std::size_t>(tab);
    auto* model = new ListingModel(*m_store, tab, ListBoxes[slot]);
    ListBoxes[slot]->setModel(model);
    m_listings[slot] = model;
    m_regions[slot] = regionName;
    m_inputs[slot] = input;

    auto* job = new LoadJob(*m_store, tab, std::move(load), model, this);
    m_loads[slot] = job;
    connect(job, &LoadJob::Started, this, &TFFileInfo::LoadStarted);
    connect(job, &LoadJob::Progress, this, &TFFileInfo::LoadProgress);
    connect(job, &LoadJob::Ended, this, &TFFileInfo::LoadEnded);
    connect(job, &LoadJob::NoticeChanged, this, &TFFileInfo::ShowNotice);
    // The bar shows once the loads since it was last idle have run for
    // LoadBarDelayMs.
    if (m_batchEnded >= m_batchLoads) {
        m_batchLoads = m_batchEnded = 0;
        m_loadBarDelay->start();
    }
    ++m_batchLoads;
    m_loadQueue->Add(job);
    job->Run(m_sliceRowLimit);
    UpdateLoadBar();
}

// The slot is prepared: the first load of a session shows its whole block;
// later ones look at the newest block, before its rows come.
void TFFileInfo::LoadStarted(int tab)
{
    ShowNotice(tab);
    if (tab == 0)
        FPlot->FitAll();
    else
        m_scene->CenterOn(*FPlot, tab);
    FPlot->RedrawSoon();
}

// Reported once the rows have started converting: a file that fails before
// its first row leaves both fields showing the previous load. The count moves
// only with converted points.
void TFFileInfo::LoadProgress(int tab, int pointsConverted)
{
    EditProc->setText(m_regions[static_cast<std::size_t>(tab)]);
    EditProc->setCursorPosition(0);  // a tile's long product text shows from its start
    EditProc->setToolTip(EditProc->text());  // and whole here
    if (pointsConverted > 0) EditCount->setText(QString::number(pointsConverted));
    UpdateLoadBar();
    // Loads may run side by side, each slice bringing rows: frames follow at
    // a steady rate instead of one per slice.
    FPlot->RedrawSoon();
}

void TFFileInfo::ShowNotice(int tab)
{
    const auto slot = static_cast<std::size_t>(tab);
    const QString& notice = m_loads[slot]->Notice();
    Notices[slot]->setText(notice);
    // Its name says what it is; readers get what it says as its description.
    Notices[slot]->setAccessibleDescription(notice);
    Notices[slot]->setVisible(!notice.isEmpty());
}

void TFFileInfo::LoadEnded(int tab, bool succeeded, const QString& error)
{
    ++m_batchEnded;
    if (succeeded) {
        ShowNotice(tab);
        if (tab == 0) FPlot->FitAll();  // now with every height of the first block
        QListView* list = ListBoxes[static_cast<std::size_t>(tab)];
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
            PopupMenu->popup(list->viewport()->mapToGlobal(at));
        });
        list->setToolTip(QStringLiteral("右クリックでデータセーブメニューが表示されます"));
        UpdateLoadBar();
    } else {
        // Gone before the box shows: the box tells why, and no tab is left
        // for nothing.
        ForgetLoad(tab);
        UpdateLoadBar();
        FPlot->Redraw();
        TellLoadFailures({error});
    }
    emit LoadFinished(tab, succeeded);
}

void TFFileInfo::LoadsRefused(const QList<LoadJob*>& jobs, const QStringList& errors)
{
    m_holdFailures = true;
    for (qsizetype i = 0; i < jobs.size(); ++i) jobs[i]->Refuse(errors[i]);
    m_holdFailures = false;
    TellLoadFailures({});
}

void TFFileInfo::TellLoadFailures(const QStringList& errors)
{
    m_failures += errors;
    // A box already showing runs this loop's turns: what fails meanwhile
    // waits for the next box.
    if (m_failureBoxShown || m_holdFailures) return;
    m_failureBoxShown = true;
    while (!m_failures.isEmpty()) {
        const QString text = FailureText(m_failures);
        m_failures.clear();
        ShowErrorBox(text);
    }
    m_failureBoxShown = false;
}

void TFFileInfo::ForgetLoad(int tab)
{
    const auto slot = static_cast<std::size_t>(tab);
    LoadJob* job = m_loads[slot];
    if (job && job->Running()) {
        job->Cancel();  // closed or cancelled while it ran
        ++m_batchEnded;
    }
    RemoveTabSheet(tab);
    if (job) {
        job->ReleaseMemory();
        m_loadQueue->Remove(job);
        job->deleteLater();  // it may be ending now
    }
    m_loads[slot] = nullptr;
    m_listings[slot] = nullptr;  // went with the sheet
    m_captions[slot].clear();
    m_regions[slot].clear();
    m_inputs[slot].clear();
    m_tiles[slot].reset();
    if (m_exporting[slot] > 0)
        m_closing[slot] = true;  // an export reads the block: it goes once that is written
    else
        RemoveClosedBlock(tab);

    // The choice of a tab: its reset is undone (a later reset then finds what
    // this one found), and no choice names this tab any more.
    const auto reset = std::find_if(m_choiceResets.begin(), m_choiceResets.end(),
                                    [tab](const ChoiceReset& r) { return r.Slot == tab; });
    if (reset != m_choiceResets.end()) {
        if (std::next(reset) != m_choiceResets.end())
            std::next(reset)->Before = reset->Before;
        else
            m_store->SelectedTab = reset->Before;
        m_choiceResets.erase(reset);
    }
    for (ChoiceReset& r : m_choiceResets)
        if (r.Before == tab) r.Before = -1;
    if (m_store->SelectedTab == tab) m_store->SelectedTab = -1;
}

void TFFileInfo::RemoveClosedBlock(int tab)
{
    m_closing[static_cast<std::size_t>(tab)] = false;
    // The center falls back to the newest of the other blocks (0, 0 with none).
    korvale::block::RemoveBlock(*m_store, tab);
    FPlot->Redraw();
}

void TFFileInfo::CloseSlot(int n)
{
    if (n < 0 || n >= MaxMeshTabs || !m_sheets[static_cast<std::size_t>(n)]) return;
    const LoadJob* job = m_loads[static_cast<std::size_t>(n)];
    const bool running = job && job->Running();
    ForgetLoad(n);
    UpdateLoadBar();
    FPlot->Redraw();
    if (running) emit LoadFinished(n, false);
}

void TFFileInfo::CloseTabClick()
{
    CloseSlot(m_menuSlot >= 0 ? m_menuSlot : SlotOfPage(PageControlBox->currentIndex()));
    m_menuSlot = -1;
}

void TFFileInfo::PageControlBoxContextPopup(const QPoint& position)
{
    QTabBar* bar = PageControlBox->tabBar();
    const int page = bar->tabAt(position);
    if (page < 0) return;
    m_menuSlot = SlotOfPage(page);
    PopupMenuTab->popup(bar->mapToGlobal(position));
}

void TFFileInfo::NextTabClick()
{
    const int count = PageControlBox->count();
    if (count > 1) PageControlBox->setCurrentIndex((PageControlBox->currentIndex() + 1) % count);
}

void TFFileInfo::PreviousTabClick()
{
    const int count = PageControlBox->count();
    if (count > 1) PageControlBox->setCurrentIndex((PageControlBox->currentIndex() + count - 1) % count);
}

void TFFileInfo::PageControlBoxChange(int index)
{
    m_store->SelectedTab = SlotOfPage(index);
    m_choiceResets.clear();  // the user's choice stands whatever loads do
    FPlot->Redraw();
}

// A new load's tab comes to the front without raising its block: a click on
// it there is the user's choice, as on any other tab.
void TFFileInfo::PageControlBoxClick(int index)
{
    if (index >= 0 && index == PageControlBox->currentIndex() && m_store->SelectedTab != SlotOfPage(index))
        PageControlBoxChange(index);
}

void TFFileInfo::CancelLoadsClick()
{
    for (int n = 0; n < MaxMeshTabs; ++n) {
        const LoadJob* job = m_loads[static_cast<std::size_t>(n)];
        if (job && job->Running()) CloseSlot(n);
    }
}

void TFFileInfo::UpdateLoadBar()
{
    if (m_batchEnded >= m_batchLoads) {
        m_batchLoads = m_batchEnded = 0;
        m_loadBarDelay->stop();
        LoadBar->hide();
        if (m_fitWhenIdle) {
            m_fitWhenIdle = false;
            FPlot->FitAll();
        }
        return;
    }
    if (m_loadBarDelay->isActive()) return;  // not yet LoadBarDelayMs
    // Each running block counts by its rows converted.
    double done = m_batchEnded;
    for (std::size_t n = 0; n < m_loads.size(); ++n) {
        const LoadJob* job = m_loads[n];
        if (job && job->Running() && m_store->PointCounts[n] > 0)
            done += static_cast<double>(m_store->ConvertedCounts[n]) / m_store->PointCounts[n];
    }
    LoadProgressBar->setValue(static_cast<int>(1000.0 * done / m_batchLoads));
    const QString text = QStringLiteral("%1 / %2 ブロック").arg(m_batchEnded).arg(m_batchLoads);
    LoadProgressBar->setFormat(text);
    // Its name says what it counts; readers get the count as its description.
    LoadProgressBar->setAccessibleDescription(text);
    LoadBar->show();
}

void TFFileInfo::AcceptDropsOn(QWidget* window)
{
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

void TFFileInfo::dragEnterEvent(QDragEnterEvent* event)
{
    if (HoldsLocalPaths(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// What was dropped is opened once the drop has ended: the window it came
// from waits for the drop, and a box may come.
void TFFileInfo::dropEvent(QDropEvent* event)
{
    if (!HoldsLocalPaths(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QList<QUrl> urls = event->mimeData()->urls();
    QTimer::singleShot(0, this, [this, urls] { OpenDropped(urls); });
}

void TFFileInfo::OpenDropped(const QList<QUrl>& urls)
{
    std::vector<fs::path> folders;
    std::vector<fs::path> files;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const fs::path path = QStringToPath(url.toLocalFile());
        std::error_code error;
        (fs::is_directory(path, error) ? folders : files).push_back(path);
    }
    if (!folders.empty()) SearchFolders(folders);
    if (files.empty()) return;

    // The files' entries are read as the search reads them, off the
    // window's thread (a zip's tiles); the loads start in the drop's order.
    struct Dropped {
        fs::path Path;
        EntriesRead Read;
    };
    auto* watcher = new QFutureWatcher<std::vector<Dropped>>(this);
    connect(watcher, &QFutureWatcher<std::vector<Dropped>>::finished, this, [this, watcher] {
        const std::vector<Dropped> dropped = watcher->result();
        watcher->deleteLater();
        std::vector<LoadRequest> requests;
        QStringList failures;
        for (const Dropped& file : dropped) {
            if (file.Read.Unread)
                failures.push_back(QString::fromStdString(file.Read.Unread->Text(korvale::base::Language::Japanese)));
            for (const korvale::catalog::CatalogueEntry& entry : file.Read.Entries)
                requests.push_back(RequestOfEntry(file.Path, entry));
        }
        StartLoads(requests);
        if (!failures.isEmpty()) TellLoadFailures(failures);
    });
    watcher->setFuture(QtConcurrent::run([files] {
        using korvale::catalog::FileKind;
        std::vector<Dropped> dropped;
        for (const fs::path& path : files) {
            Dropped file{path, {}};
            const std::string name = korvale::base::Utf8OfPath(path);
            // Given by hand, a file is taken for what its name or its first
            // bytes show, and refused when neither shows an elevation file.
            const FileKind byName = korvale::catalog::KindOfName(korvale::base::Utf8OfPath(path.filename()));
            const FileKind kind = byName != FileKind::None ? byName : korvale::catalog::KindOfFile(path, FileKind::None);
            if (byName == FileKind::None && !korvale::catalog::IsDemKind(kind)) {
                file.Read.Unread = korvale::base::Error(name, korvale::base::MessageId::NotElevationFile);
            } else {
                file.Read = ReadEntries(path, kind);
                if (file.Read.Entries.empty() && !file.Read.Unread)
                    file.Read.Unread = korvale::base::Error(name, korvale::base::MessageId::ArchiveHoldsNoTiles);
            }
            dropped.push_back(std::move(file));
        }
        return dropped;
    }));
}

}  // namespace korvale::app
