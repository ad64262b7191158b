// What the main window does: start-up, the remembered directory, the search
// and its catalogue, the plot window's hooks and the exports. The loads, the
// tabs and drops are in FileInfoLoads.cpp, the controls are built in
// FileInfoLayout.cpp.
#include "app/FileInfo.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "app/DirectoryList.h"
#include "app/ListingModel.h"
#include "app/LoadJob.h"
#include "app/LoadQueue.h"
#include "app/SceneHooks.h"
#include "app/Search.h"
#include "app/WorkHold.h"
#include "app/platform/Dialogs.h"
#include "app/platform/RunGuarded.h"
#include "app/platform/Settings.h"
#include "app/platform/Text.h"
#include "base/Utf8Path.h"
#include "block/Export.h"
#include "block/GridLoad.h"
#include "block/MeshScene.h"
#include "block/gl/MeshSceneGL.h"
#include "block/scene/ScenePick.h"
#include "catalog/EntryGrid.h"
#include "geo/GeoConv.h"
#include "gis/GisLoader.h"
#include "mesh/MeshLoader.h"
#include "plot/GLPlot.h"

TFFileInfo* FFileInfo = nullptr;
korvale::plot::TFPlot* FPlot = nullptr;

namespace korvale::app {

namespace fs = std::filesystem;
using korvale::block::MaxMeshTabs;

namespace {

// Item data beside the path (Qt::UserRole) in the catalogue.
constexpr int EntriesRole = Qt::UserRole + 1;  // ColumnPath: a tile's entries in its archive
constexpr int PlacesRole = Qt::UserRole + 2;   // ColumnPath: their places there, index and repeat by turns
constexpr int KindRole = Qt::UserRole;         // ColumnBlock: the FileKind

void Advance(QLineEdit* counter)
{
    counter->setText(QString::number(counter->text().toLongLong() + 1));
}

}  // namespace

QString AboutText()
{
    return QStringLiteral("Author:") + QString::fromUtf8(AuthorName) +
           QStringLiteral("\n\tVersion 1.00");
}

QString SavedText(const QString& dir, const QString& name)
{
    QString path = QDir::toNativeSeparators(dir);
    if (!path.endsWith(QDir::separator())) path += QDir::separator();
    return QStringLiteral("[") + path + name + QStringLiteral("]に保存しました");
}

QString NothingUnreadText() { return QStringLiteral("読み込めないファイルはありません"); }

QString TabCaption(const QString& blockCode, const QString& regionName)
{
    qsizetype end = regionName.size();
    while (end > 0 && regionName.at(end - 1).unicode() <= 0x20) --end;
    return blockCode + QStringLiteral("/") + regionName.left(end);
}

TFFileInfo::TFFileInfo(QWidget* parent) : QMainWindow(parent), m_loadQueue(new LoadQueue(this))
{
    BuildLayout();

    connect(DirectoryListBox1, &QListWidget::itemDoubleClicked, this,
            &TFFileInfo::DirectoryListBox1DblClick);
    connect(DirectoryListBox1, &DirectoryList::DirectoryChanged, this,
            &TFFileInfo::DirectoryListBox1Change);
    connect(DriveComboBox1, &QComboBox::activated, this, &TFFileInfo::DriveComboBox1Change);
    connect(BitBtn1, &QPushButton::clicked, this, &TFFileInfo::BitBtn1Click);
    connect(ListViewFI, &QTreeWidget::itemClicked, this, &TFFileInfo::ListViewFIClick);
    connect(ListViewFI, &QTreeWidget::itemDoubleClicked, this, &TFFileInfo::ListViewFIDblClick);
    connect(ListViewFI, &QWidget::customContextMenuRequested, this, &TFFileInfo::ListViewFIContextPopup);
    ListViewFI->installEventFilter(this);
    connect(LoadSelected, &QAction::triggered, this, &TFFileInfo::ListViewFIDblClick);
    connect(LoadAll, &QAction::triggered, this, &TFFileInfo::LoadAllClick);
    connect(PageControlBox, &QTabWidget::currentChanged, this, &TFFileInfo::PageControlBoxChange);
    connect(PageControlBox, &QTabWidget::tabBarClicked, this, &TFFileInfo::PageControlBoxClick);
    connect(PageControlBox->tabBar(), &QWidget::customContextMenuRequested, this,
            &TFFileInfo::PageControlBoxContextPopup);
    connect(CloseTab, &QAction::triggered, this, &TFFileInfo::CloseTabClick);
    connect(NextTab, &QAction::triggered, this, &TFFileInfo::NextTabClick);
    connect(PreviousTab, &QAction::triggered, this, &TFFileInfo::PreviousTabClick);
    connect(PopupMenuTab, &QMenu::aboutToHide, this, [this] {
        // The item's own trigger comes after the menu hides.
        QTimer::singleShot(0, this, [this] { m_menuSlot = -1; });
    });
    connect(CancelLoads, &QPushButton::clicked, this, &TFFileInfo::CancelLoadsClick);
    connect(m_loadQueue, &LoadQueue::Refused, this, &TFFileInfo::LoadsRefused);
    m_loadBarDelay = new QTimer(this);
    m_loadBarDelay->setSingleShot(true);
    m_loadBarDelay->setInterval(LoadBarDelayMs);
    connect(m_loadBarDelay, &QTimer::timeout, this, &TFFileInfo::UpdateLoadBar);
    connect(DisplaySave, &QAction::triggered, this, &TFFileInfo::DisplaySaveClick);
    connect(CsvSave, &QAction::triggered, this, &TFFileInfo::CsvSaveClick);
    connect(TifSave, &QAction::triggered, this, &TFFileInfo::TifSaveClick);
    connect(N2, &QAction::triggered, this, &TFFileInfo::N2Click);
    connect(this, &QWidget::customContextMenuRequested, this, &TFFileInfo::FormContextPopup);

    m_gisDirectory = korvale::gis::ExecutableDirectory();
    m_exportPool.setMaxThreadCount(1);
    FormCreate();
    ShowCatalogueHint();
}

TFFileInfo::~TFFileInfo()
{
    // Nothing may reach the handlers while the controls go: removing the
    // tabs would report a change of the active tab.
    PageControlBox->blockSignals(true);
    if (m_search) m_search->Cancel();
    // An export being written reads the store: it ends first.
    m_exportPool.waitForDone();
    for (LoadJob*& job : m_loads) {
        delete job;
        job = nullptr;
    }
}

bool TFFileInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListViewFI && event->type() == QEvent::KeyPress &&
        ListViewFIKeyDown(static_cast<const QKeyEvent*>(event)))
        return true;
    if (watched == ListViewFI->viewport() && event->type() == QEvent::Resize) PlaceCatalogueHint();
    // Files and folders dropped onto another window (the 3D window) come here.
    if (watched != this && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        if (event->type() == QEvent::DragEnter) {
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            return true;
        }
        if (event->type() == QEvent::Drop) {
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFFileInfo::FormCreate()
{
    const QString dir = ReadDirSetting();
    if (!dir.isEmpty() && dir != DirectoryListBox1->Directory())
        RunGuarded([&] { DirectoryListBox1->SetDirectory(dir); });
    m_store = std::make_unique<korvale::block::MeshStore>();
    m_scene = std::make_unique<SceneHooks>(
        *m_store, [this](std::uint32_t hit) { return PickText(hit); },
        [this](const QImage& picture) { SavePicture(picture); },
        [this](int tab, const std::string& csv) { SaveProfile(tab, csv); });
}

const ListingModel* TFFileInfo::Listing(int tab) const
{
    return tab >= 0 && tab < MaxMeshTabs ? m_listings[static_cast<std::size_t>(tab)] : nullptr;
}

int TFFileInfo::SlotOfPage(int page) const
{
    const QWidget* sheet = PageControlBox->widget(page);
    if (!sheet) return -1;
    const auto found = std::find(m_sheets.begin(), m_sheets.end(), sheet);
    return found == m_sheets.end() ? -1 : static_cast<int>(found - m_sheets.begin());
}

bool TFFileInfo::SearchRunning() const { return m_search && m_search->Running(); }

int TFFileInfo::LoadsWaiting() const { return m_loadQueue->Waiting(); }

std::uint64_t TFFileInfo::LoadMemoryHeld() const
{
    std::uint64_t held = 0;
    for (const LoadJob* job : m_loads)
        if (job) held += job->MemoryHeld();
    return held;
}

int TFFileInfo::LoadsRunning() const
{
    int running = 0;
    for (const LoadJob* job : m_loads)
        if (job && job->Running()) ++running;
    return running;
}

// The list's own behaviour (open the entry) and the setting; the list is
// rebuilt after the double click has been handled, since rebuilding deletes
// the item being clicked.
void TFFileInfo::DirectoryListBox1DblClick(QListWidgetItem* item)
{
    const QString path = DirectoryList::EntryPath(item);
    QTimer::singleShot(0, this, [this, path] {
        RunGuarded([&] {
            DirectoryListBox1->SetDirectory(path);
            WriteDirSetting(QDir::toNativeSeparators(DirectoryListBox1->Directory()));
        });
    });
}

void TFFileInfo::DirectoryListBox1Change(const QString& dir)
{
    SelectVolumeOf(DriveComboBox1, dir);
}

void TFFileInfo::DriveComboBox1Change(int index)
{
    const QString root = DriveComboBox1->itemData(index).toString();
    if (!RunGuarded([&] { DirectoryListBox1->SetDirectory(root); }))
        SelectVolumeOf(DriveComboBox1, DirectoryListBox1->Directory());
}

void TFFileInfo::N2Click()
{
    ShowPlainBox(this, QStringLiteral("Orlavan"), AboutText());
}

void TFFileInfo::FormContextPopup(const QPoint& position)
{
    PopupMenuMain->popup(mapToGlobal(position));
}

void TFFileInfo::BitBtn1Click() { SearchFolders({QStringToPath(DirectoryListBox1->Directory())}); }

void TFFileInfo::SearchFolders(const std::vector<fs::path>& roots)
{
    if (m_search) {
        m_search->Cancel();
        m_search->deleteLater();
    }
    ListViewFI->clear();
    ClearUnread();
    EditSerch->setText(QStringLiteral("0"));
    Edit2->setText(QStringLiteral("1"));
    m_searchRoots.assign(roots.begin() + 1, roots.end());
    SearchDirectory(roots.front());
}

void TFFileInfo::SearchDirectory(const fs::path& dir)
{
    using korvale::catalog::FileKind;
    using korvale::catalog::FoundType;
    korvale::catalog::WalkEvents events;
    events.DirectoryEntered = [this](const fs::path&) { Advance(Edit2); };
    // Every matching name counts; only regular files get entries. A zip
    // counts only once it proves to hold DEM tiles: any *.zip is a candidate.
    // Its listing runs on a worker; the entries still come in walk order.
    events.NameMatched = [this](const fs::path& path, FileKind kind, FoundType type, const std::error_code&) {
        const bool archive = kind == FileKind::DemArchive;
        if (!archive) Advance(EditSerch);
        if (type != FoundType::RegularFile) return;
        m_search->Queue(
            [this, path, kind, archive]() -> std::function<void()> {
                auto read = std::make_shared<const EntriesRead>(ReadEntries(path, kind));
                return [this, path, archive, read] {
                    if (AppendEntries(path, *read) > 0 && archive) Advance(EditSerch);
                };
            },
            !archive);
    };
    m_search = new SearchJob(dir, std::move(events), this);
    connect(m_search, &SearchJob::Finished, this, &TFFileInfo::SearchEnded);
    m_search->Start();
    ShowCatalogueHint();
}

// Folders dropped together are searched one after another into one
// catalogue: each counts as a directory visited.
void TFFileInfo::SearchEnded()
{
    if (!m_searchRoots.empty()) {
        const fs::path next = m_searchRoots.front();
        m_searchRoots.erase(m_searchRoots.begin());
        m_search->deleteLater();
        Advance(Edit2);
        SearchDirectory(next);
        return;
    }
    ShowCatalogueHint();
    if (EditSerch->text().toLongLong() < 1)
        ShowWarning(this, QStringLiteral("指定ディレクトリ以下にメッシュファイルが見つかりません"));
    emit SearchFinished();
}

void TFFileInfo::ShowCatalogueHint()
{
    const bool searching = m_search && m_search->Running();
    const bool empty = ListViewFI->topLevelItemCount() == 0;
    const QString text = searching ? QStringLiteral("検索しています…")
                                   : QStringLiteral("ディレクトリを選んで「検索」を押すと、その下の標高ファイル"
                                                    "（.mem、基盤地図情報の XML と zip）がここに並びます。"
                                                    "ファイルやフォルダをここへドロップしても読み込めます。");
    CatalogueHint->setText(text);
    CatalogueHint->setAccessibleName(text);
    // Readers walk the list's rows, not what lies over it: while it shows,
    // what it says is the list's description.
    ListViewFI->setAccessibleDescription(empty ? text : QString());
    CatalogueHint->setVisible(empty);
    PlaceCatalogueHint();
}

void TFFileInfo::AddCatalogueEntry(const fs::path& path, korvale::catalog::FileKind kind)
{
    AppendEntries(path, ReadEntries(path, kind));
}

// Whatever else goes wrong is no file the catalogue cannot read: it reaches
// the guard of the caller, which says so in the error box.
TFFileInfo::EntriesRead TFFileInfo::ReadEntries(const fs::path& path, korvale::catalog::FileKind kind)
{
    EntriesRead read;
    read.Entries = korvale::catalog::ReadCatalogueEntries(path, kind, &read.Unread);
    return read;
}

// A file the search cannot read gets no entry and is not worth a box per
// file: the status bar says which, the latest first, and how many.
void TFFileInfo::TellUnread(const korvale::base::Error& error)
{
    m_unread.push_back(QString::fromStdString(error.Text(korvale::base::Language::Japanese)));
    const QString& latest = m_unread.back();
    const QString text = m_unread.size() == 1 ? QStringLiteral("読み込めないファイルがあります: ") + latest
                                              : QStringLiteral("読み込めないファイルが %1 個あります（最後: %2）")
                                                    .arg(m_unread.size())
                                                    .arg(latest);
    UnreadFiles->setText(text);
    UnreadFiles->setAccessibleName(text);
    UnreadFiles->setToolTip(m_unread.join(QLatin1Char('\n')));
    UnreadFiles->show();
}

void TFFileInfo::ClearUnread()
{
    m_unread.clear();
    UnreadFiles->clear();
    UnreadFiles->setAccessibleName(NothingUnreadText());
    UnreadFiles->setToolTip(QString());
    UnreadFiles->hide();
}

// The hidden column holds the file's path (UTF-8 bytes) and, for a DEM tile,
// the kind and the entries inside its archive.
int TFFileInfo::AppendEntries(const fs::path& path, const EntriesRead& read)
{
    if (read.Unread) TellUnread(*read.Unread);
    const std::vector<korvale::catalog::CatalogueEntry>& entries = read.Entries;
    for (const korvale::catalog::CatalogueEntry& entry : entries) {
        auto* item = new QTreeWidgetItem;
        item->setText(ColumnNumber, QString::number(ListViewFI->topLevelItemCount() + 1));
        item->setText(ColumnBlock, Cp932ToQString(entry.Fields.BlockCode));
        item->setText(ColumnRegion, Cp932ToQString(entry.Fields.RegionName));
        QString shown = PathToQString(path);
        QByteArrayList inside;  // bytes, as the archive names them
        QVariantList places;
        const korvale::dem::DemTilePath& tile = entry.Tile;
        for (std::size_t i = 0; i < tile.Entries.size(); ++i) {
            inside.push_back(QByteArray::fromStdString(tile.Entries[i]));
            shown += QStringLiteral("/") + QString::fromUtf8(inside.back());
            if (i >= tile.Places.size()) continue;
            places << QVariant::fromValue<qulonglong>(tile.Places[i].Index) << QVariant::fromValue(tile.Places[i].Repeat);
            // The same name twice in one archive: which of them, as messages say.
            if (tile.Places[i].Repeat > 0) shown += QStringLiteral("#%1").arg(tile.Places[i].Repeat);
        }
        item->setText(ColumnPath, shown);
        item->setData(ColumnPath, Qt::UserRole, QByteArray::fromStdString(korvale::base::Utf8OfPath(path)));
        item->setData(ColumnPath, EntriesRole, QVariant::fromValue(inside));
        item->setData(ColumnPath, PlacesRole, places);
        item->setData(ColumnBlock, KindRole, static_cast<int>(entry.Kind));
        item->setTextAlignment(ColumnBlock, Qt::AlignCenter);
        item->setTextAlignment(ColumnRegion, Qt::AlignCenter);
        item->setToolTip(ColumnRegion, item->text(ColumnRegion));
        item->setToolTip(ColumnPath, shown);
        ListViewFI->addTopLevelItem(item);
        FitCatalogueColumn(item, ColumnRegion);
        FitCatalogueColumn(item, ColumnPath);
    }
    if (!entries.empty() && !CatalogueHint->isHidden()) {
        CatalogueHint->hide();
        ListViewFI->setAccessibleDescription(QString());
    }
    return static_cast<int>(entries.size());
}

TFFileInfo::LoadRequest TFFileInfo::RequestOfItem(const QTreeWidgetItem* item)
{
    LoadRequest request;
    request.Path = item->data(ColumnPath, Qt::UserRole).toByteArray().toStdString();
    request.Kind = static_cast<korvale::catalog::FileKind>(item->data(ColumnBlock, KindRole).toInt());
    request.Block = item->text(ColumnBlock);
    request.Region = item->text(ColumnRegion);
    request.Tile.File = korvale::base::PathOfUtf8(request.Path);
    for (const QByteArray& name : item->data(ColumnPath, EntriesRole).value<QByteArrayList>())
        request.Tile.Entries.push_back(name.toStdString());
    const QVariantList places = item->data(ColumnPath, PlacesRole).toList();
    for (qsizetype i = 0; i + 1 < places.size(); i += 2)
        request.Tile.Places.push_back({places[i].toULongLong(), places[i + 1].toUInt()});
    return request;
}

TFFileInfo::LoadRequest TFFileInfo::RequestOfEntry(const fs::path& path, const korvale::catalog::CatalogueEntry& entry)
{
    LoadRequest request;
    request.Path = korvale::base::Utf8OfPath(path);
    request.Kind = entry.Kind;
    request.Block = Cp932ToQString(entry.Fields.BlockCode);
    request.Region = Cp932ToQString(entry.Fields.RegionName);
    request.Tile = entry.Tile;
    request.Tile.File = path;
    return request;
}

void TFFileInfo::ListViewFIClick()
{
    // Selecting is the list's own behaviour; a single click does nothing more.
}

// Keyboard users load with Return or Enter. The list's own activation is not
// used for it: some styles activate on a single click, which only selects.
bool TFFileInfo::ListViewFIKeyDown(const QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    // A held key repeats; one press is one load, as one double click is.
    if (!event->isAutoRepeat()) ListViewFIDblClick();
    return true;
}

void TFFileInfo::InstallPlotHooks() { m_scene->Install(*FPlot); }

// The picture of the 3D window, as the exports are saved: NAME.png of the
// active tab's file (scene.png with no tab chosen) in the working directory.
void TFFileInfo::SavePicture(const QImage& picture)
{
    RunGuarded([&] {
        const int tab = m_store->SelectedTab;
        const std::string name = tab >= 0 && tab <= m_store->LastTab
                                     ? korvale::block::OutputName(m_store->FileNames[static_cast<std::size_t>(tab)], ".png")
                                     : std::string("scene.png");
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        korvale::base::WriteFileAtomically(OutputTarget(name), std::string_view(bytes.constData(),
                                                                               static_cast<std::size_t>(bytes.size())));
        ShowMessage(nullptr, SavedText(DirectoryListBox1->Directory(), PathToQString(korvale::base::PathOfUtf8(name))));
    });
}

void TFFileInfo::SaveProfile(int tab, const std::string& csv)
{
    RunGuarded([&] {
        const std::string name = tab >= 0 && tab <= m_store->LastTab
                                     ? korvale::block::OutputName(m_store->FileNames[static_cast<std::size_t>(tab)], "_profile.csv")
                                     : std::string("profile.csv");
        korvale::base::WriteFileAtomically(OutputTarget(name), csv);
        ShowMessage(nullptr, SavedText(DirectoryListBox1->Directory(), PathToQString(korvale::base::PathOfUtf8(name))));
    });
}

QString TFFileInfo::PickText(std::uint32_t hit) const
{
    // The plot window reports a hit as its selection name less one.
    const auto [tab, point] = korvale::block::PointOfSelectionName(hit + 1);
    if (tab > m_store->LastTab || point < 0) return QString();
    const auto slot = static_cast<std::size_t>(tab);
    if (point >= m_store->ConvertedCounts[slot]) return QString();
    const std::string report =
        korvale::block::PickReport(m_captions[slot].toStdString(), korvale::block::ViewOfSlot(*m_store, tab), point);
    return QString::fromUtf8(report.data(), static_cast<qsizetype>(report.size()));
}

void TFFileInfo::DisplaySaveClick() { ExportActiveTab(".txt"); }

void TFFileInfo::CsvSaveClick() { ExportActiveTab(".csv"); }

void TFFileInfo::TifSaveClick() { ExportActiveTab(".tif"); }

namespace {

// The file read again as a grid, sea as nodata, and written by the GIS module
// exactly as `korvale-convert --tif` writes it. Any thread; throws
// base::Error, for the box to say in Japanese.
void WriteGeoTiff(korvale::catalog::FileKind kind, const korvale::dem::DemTilePath& entry,
                  const fs::path& gisDirectory, const fs::path& target)
{
    korvale::gis::GisModule* gis = nullptr;
    try {
        gis = &korvale::gis::LoadGisModule(gisDirectory);
    } catch (const base::Error& e) {
        throw base::Error({}, base::MessageId::GisUnavailable, {e.Message()});
    }
    const korvale::dem::DemGrid grid = korvale::catalog::ReadEntryGrid(kind, entry, korvale::dem::SeaHeights::NoData);
    const korvale::gis::Outcome outcome = gis->WriteGrid(grid, base::Utf8OfPath(target), korvale::gis::WriteOptions{});
    if (!outcome.Ok()) throw *outcome.Failure;
}

}  // namespace

void TFFileInfo::ExportActiveTab(const char* extension)
{
    using namespace korvale::block;
    using namespace korvale::mesh;
    RunGuarded([&] {
        const int tab = SlotOfPage(PageControlBox->currentIndex());
        if (tab < 0) return;
        const auto slot = static_cast<std::size_t>(tab);
        const LoadJob* job = m_loads[slot];
        if (!job || !job->Succeeded()) return;  // the menu comes only with a complete load
        const std::string name = OutputName(m_store->FileNames[slot], extension);
        const fs::path target = OutputTarget(name);
        const QString saved = SavedText(DirectoryListBox1->Directory(), PathToQString(korvale::base::PathOfUtf8(name)));
        // The loaded block does not change any more, so the writers may read
        // it on a worker.
        const BlockView block = ViewOfSlot(*m_store, tab);
        if (std::string_view(extension) == ".txt") {
            ExportAside(tab, [target, lines = m_listings[slot]->InfoLines(), block] { WriteTextExport(target, lines, block); },
                        saved);
        } else if (std::string_view(extension) == ".csv") {
            ExportAside(tab, [target, block] { WriteCsvExport(target, block); }, saved);
        } else {
            const auto kind = m_tiles[slot] ? korvale::catalog::FileKind::DemTile : korvale::catalog::FileKind::MeshSheet;
            const korvale::dem::DemTilePath entry =
                m_tiles[slot] ? *m_tiles[slot] : korvale::dem::DemTilePath{base::PathOfUtf8(m_store->FileNames[slot]), {}};
            ExportAside(-1, [kind, entry, gisDirectory = m_gisDirectory, target] {
                WriteGeoTiff(kind, entry, gisDirectory, target);
            }, saved);
        }
    });
}

// Writing 48 MB of a 10 m tile's listing and flushing it to disk, or reading
// the file again, loading GDAL and compressing for a GeoTIFF, take long
// enough to stall the window: exports are written on a worker, one after
// another, and the box comes when each is done. A tab closed meanwhile keeps
// its block in the store until its exports are written (tab -1: the export
// reads no block).
void TFFileInfo::ExportAside(int tab, std::function<void()> write, const QString& saved)
{
    if (tab >= 0) ++m_exporting[static_cast<std::size_t>(tab)];
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [this, watcher, saved, tab] {
        const std::optional<QString> error = watcher->result();
        watcher->deleteLater();
        if (tab >= 0 && --m_exporting[static_cast<std::size_t>(tab)] == 0 && m_closing[static_cast<std::size_t>(tab)])
            RemoveClosedBlock(tab);
        if (error)
            ShowErrorBox(*error);
        else
            ShowMessage(nullptr, saved);
    });
    watcher->setFuture(QtConcurrent::run(&m_exportPool, [write = std::move(write)] {
        return CatchError([&] {
            PassHoldPlace(HoldPlace::ExportWrite);
            write();
        });
    }));
}

fs::path TFFileInfo::OutputTarget(const std::string& name) const
{
    // Into the directory the list shows, which is the working directory
    // (asking the system for that fails once it was deleted).
    const fs::path target = QStringToPath(DirectoryListBox1->Directory()) / korvale::base::PathOfUtf8(name);
    // No output replaces the file of a tab.
    korvale::base::InputSet inputs;
    for (int n = 0; n <= m_store->LastTab; ++n)
        if (!m_inputs[static_cast<std::size_t>(n)].empty()) inputs.Add(m_inputs[static_cast<std::size_t>(n)]);
    inputs.Check(target);
    return target;
}

}  // namespace korvale::app
