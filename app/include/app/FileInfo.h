// The main window: the search pane (directory list, search bar, catalogue of
// mesh files), the tab pane in which loaded blocks are listed, the context
// menus with the exports, the loads and the about box. It owns the mesh store
// and hands the plot window the routines that draw and pick the loaded
// blocks; files and folders dropped onto either window are loaded or searched.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include "block/MeshStore.h"
#include "catalog/Catalog.h"

class QAction;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QFrame;
class QImage;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListView;
class QListWidgetItem;
class QMenu;
class QMimeData;
class QMoveEvent;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;
class QWidget;

namespace korvale::block {
class BlockLoad;
}

namespace korvale::app {

class DirectoryList;
class ListingModel;
class LoadJob;
class SceneHooks;
class LoadQueue;
class SearchJob;

/// Columns of the catalogue ListViewFI. ColumnPath, ファイル, shows the file
/// (for a tile in a zip ARCHIVE/ENTRY, #n after a name the archive repeats).
enum CatalogueColumn { ColumnNumber = 0, ColumnBlock = 1, ColumnRegion = 2, ColumnPath = 3 };

/// Loads that run this long show the progress bar with its cancel button.
inline constexpr int LoadBarDelayMs = 500;

class TFFileInfo : public QMainWindow {
    Q_OBJECT
public:
    /// Builds every control, fills the zone table and runs FormCreate.
    explicit TFFileInfo(QWidget* parent = nullptr);
    ~TFFileInfo() override;

    // The search pane.
    QGroupBox* GroupBox1 = nullptr;
    QFrame* Panel1 = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    DirectoryList* DirectoryListBox1 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;  // directories visited
    QLabel* Label1 = nullptr;
    QLineEdit* EditSerch = nullptr;  // names containing ".mem"
    QPushButton* BitBtn1 = nullptr;
    QTreeWidget* ListViewFI = nullptr;  // the catalogue
    QLabel* CatalogueHint = nullptr;    // over the empty catalogue: what to press
    QSplitter* Splitter3 = nullptr;
    // The tab pane.
    QGroupBox* GroupBox2 = nullptr;
    QFrame* Panel3 = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* EditProc = nullptr;  // region name of the block being loaded
    QLabel* Label4 = nullptr;
    QLineEdit* EditCount = nullptr;  // points converted so far
    QFrame* LoadBar = nullptr;       // shown while loads run longer than LoadBarDelayMs
    QProgressBar* LoadProgressBar = nullptr;
    QPushButton* CancelLoads = nullptr;
    QTabWidget* PageControlBox = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* UnreadFiles = nullptr;  // in StatusBar1: the files the search could not read; hidden while none
    // Menus.
    QMenu* PopupMenu = nullptr;  // attached to a tab's listing when its load has ended
    QAction* DisplaySave = nullptr;
    QAction* CsvSave = nullptr;
    QAction* TifSave = nullptr;
    QMenu* PopupMenuMain = nullptr;
    QAction* N2 = nullptr;
    QMenu* PopupMenuCatalogue = nullptr;  // the catalogue's
    QAction* LoadSelected = nullptr;      // Return, Enter, double click
    QAction* LoadAll = nullptr;
    QMenu* PopupMenuTab = nullptr;  // a tab's, on the tab bar
    QAction* CloseTab = nullptr;    // Ctrl+W: the active tab, or the one the menu was opened on
    QAction* NextTab = nullptr;     // Ctrl+Tab, Ctrl+PageDown
    QAction* PreviousTab = nullptr; // Ctrl+Shift+Tab, Ctrl+PageUp

    /// The listing of the tab of slot n; nullptr while slot n has no tab.
    std::array<QListView*, korvale::block::MaxMeshTabs> ListBoxes{};
    /// The notice above that listing (rows a coastal sheet leaves out);
    /// hidden while there is none.
    std::array<QLabel*, korvale::block::MaxMeshTabs> Notices{};

    const korvale::block::MeshStore& Store() const { return *m_store; }
    /// The slot of the newest load, -1 before the first. Tabs and slots
    /// agree (page n shows slot n) until a load fails while a later one is in
    /// its tab: a failed load's tab goes and its slot is free again, taken by
    /// the next load, whose tab comes last.
    int NewestSlot() const { return m_newest; }
    /// The slot whose tab is page `page` of PageControlBox; -1 for none.
    int SlotOfPage(int page) const;
    /// The model behind tab n's listing; nullptr for a tab that does not exist.
    const ListingModel* Listing(int tab) const;
    bool SearchRunning() const;
    /// Loads whose rows are still being converted (or that wait for memory).
    int LoadsRunning() const;
    /// Loads that wait for their share of the memory budget.
    int LoadsWaiting() const;
    /// The share of the memory budget the loads and the blocks loaded hold.
    std::uint64_t LoadMemoryHeld() const;

    /// At most this many grid rows are converted per slice of a load started
    /// afterwards; 0 (the default) leaves the slices to their time budget.
    void SetSliceRowLimit(int rows) { m_sliceRowLimit = rows; }

    /// Where the GIS module is loaded from for "GeoTIFFで保存": beside the
    /// executable unless set. The module, once loaded, stays for the process.
    void SetGisDirectory(const std::filesystem::path& dir) { m_gisDirectory = dir; }

    /// Starts the search of dir and everything below it; the catalogue and
    /// counters move as it runs.
    void SearchDirectory(const std::filesystem::path& dir);
    /// Reads the head of the file, of the kind its name marks, and appends its
    /// catalogue entries: one for a mesh sheet, one per DEM tile of an XML
    /// file or zip (from the tiles' metadata alone). A file that cannot be
    /// read, or is no regular file, gives none, and UnreadFiles says why.
    void AddCatalogueEntry(const std::filesystem::path& path, korvale::catalog::FileKind kind);
    /// Loads the file into slot NewestSlot(), whose tab the caller has
    /// created. path is as the catalogue holds it; regionName keeps its
    /// blanks.
    void LoadMeshFile(const std::string& path, const QString& regionName);
    /// Loads a DEM tile into slot NewestSlot(), as LoadMeshFile loads a sheet.
    void LoadDemTile(const korvale::dem::DemTilePath& tile, const QString& regionName);
    /// Closes the tab of slot n: a load still running stops, the block leaves
    /// the scene and the store, and its share of the memory budget is given
    /// back (once an export of it being written is done).
    void CloseSlot(int n);
    /// Files and folders as a drop brings them: the folders are searched one
    /// after another into the catalogue, the files loaded (every tile of a
    /// zip), each in a tab of its own.
    void OpenDropped(const QList<QUrl>& urls);
    /// Lets window take drops of files and folders for this window.
    void AcceptDropsOn(QWidget* window);

signals:
    /// A search ran to its end (after the warning, when one was shown).
    void SearchFinished();
    /// The load into slot `tab` ended, all rows converted or stopped by an
    /// error or by the user (closed or cancelled); a failed one's tab is gone
    /// by then and its slot free.
    void LoadFinished(int tab, bool succeeded);
    /// The window system reported the frame after the first show and the
    /// window was resized so that its outer size is 687 x 752.
    void OuterSizeSet();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void FormCreate();
    void DirectoryListBox1DblClick(QListWidgetItem* item);
    void DirectoryListBox1Change(const QString& dir);
    void DriveComboBox1Change(int index);
    void N2Click();
    void BitBtn1Click();
    void ListViewFIClick();
    void ListViewFIDblClick();
    void PageControlBoxChange(int index);
    void PageControlBoxClick(int index);
    void PageControlBoxContextPopup(const QPoint& position);
    void ListViewFIContextPopup(const QPoint& position);
    void LoadAllClick();
    void CloseTabClick();
    void NextTabClick();
    void PreviousTabClick();
    void CancelLoadsClick();
    void DisplaySaveClick();
    void CsvSaveClick();
    void TifSaveClick();
    void FormContextPopup(const QPoint& position);

private:
    // The layout (FileInfoLayout.cpp).
    void BuildLayout();
    void BuildSearchPane();
    void BuildTabPane();
    void BuildMenus();
    /// Adds the tab of slot n, captioned caption, after the others, with its
    /// listing view ListBoxes[n]. The active tab does not change.
    void AddTabSheet(int n, const QString& caption);
    /// Removes the tab of slot n; the active tab changes only where it was
    /// that one, and no handler hears of it.
    void RemoveTabSheet(int n);
    void FitOuterSize();
    /// Within the available area of its screen; the catalogue's hint over
    /// the middle of its viewport.
    void KeepOnScreen();
    void PlaceCatalogueHint();
    void ShowCatalogueHint();
    /// Widens column to show text whole (never narrower than it is).
    void FitCatalogueColumn(const QTreeWidgetItem* item, int column);

    // The behaviour (FileInfo.cpp).
    /// Return and Enter on the catalogue load the selected entry as a double
    /// click does; true when the key was taken.
    bool ListViewFIKeyDown(const QKeyEvent* event);
    /// What a load needs of a catalogue entry or of a dropped file's entry.
    struct LoadRequest {
        std::string Path;  // UTF-8, as the catalogue holds it
        korvale::catalog::FileKind Kind = korvale::catalog::FileKind::None;
        QString Block;
        QString Region;
        korvale::dem::DemTilePath Tile;  // a tile's place in its archive
    };
    static LoadRequest RequestOfItem(const QTreeWidgetItem* item);
    static LoadRequest RequestOfEntry(const std::filesystem::path& path, const korvale::catalog::CatalogueEntry& entry);
    /// Loads each into a tab of its own, in order, each new tab brought to
    /// the front; those beyond the free slots are refused with one warning.
    void StartLoads(const std::vector<LoadRequest>& requests);
    /// Loads request into free slot n, its tab at the front.
    void StartLoad(int n, const LoadRequest& request);
    /// A new search of the folders, one after another into one catalogue.
    void SearchFolders(const std::vector<std::filesystem::path>& roots);
    /// The first slot neither in use by a tab nor closing; -1 when none.
    int FreeSlot() const;
    /// Loads the catalogue rows, in the catalogue's order.
    void LoadItems(QList<QTreeWidgetItem*> items);
    void InstallPlotHooks();
    // Saves a profile that starts on tab's block as CSV beside the exports.
    void SaveProfile(int tab, const std::string& csv);
    void SavePicture(const QImage& picture);
    QString PickText(std::uint32_t hit) const;
    void SearchEnded();
    void LoadStarted(int tab);
    void LoadProgress(int tab, int pointsConverted);
    void LoadEnded(int tab, bool succeeded, const QString& error);
    /// What a failed load leaves: its tab goes, its slot is emptied and free,
    /// and the scene center and the choice of a tab are what they would be
    /// had it never run.
    void ForgetLoad(int tab);
    /// Takes the closed or failed slot's block out of the store, once no
    /// export reads it.
    void RemoveClosedBlock(int tab);
    /// Ends the loads the queue refused, telling of them in one box.
    void LoadsRefused(const QList<LoadJob*>& jobs, const QStringList& errors);
    /// Tells of failed loads in the error box; failures that come while the
    /// box shows are told together in one box after it.
    void TellLoadFailures(const QStringList& errors);
    /// The progress bar's count of the loads running and done since it was
    /// last idle; hidden once none runs.
    void UpdateLoadBar();
    void ShowNotice(int tab);
    void ExportActiveTab(const char* extension);
    /// Runs write on the export thread, which reads tab's block; then the box
    /// says saved, or the error.
    void ExportAside(int tab, std::function<void()> write, const QString& saved);
    /// The entries of a file, or when it cannot be read none and why.
    struct EntriesRead {
        std::vector<korvale::catalog::CatalogueEntry> Entries;
        std::optional<korvale::base::Error> Unread;
    };
    /// Any thread.
    static EntriesRead ReadEntries(const std::filesystem::path& path, korvale::catalog::FileKind kind);
    /// Appends the entries to the catalogue, or tells why there are none;
    /// returns how many.
    int AppendEntries(const std::filesystem::path& path, const EntriesRead& read);
    /// Says in UnreadFiles that a file could not be read.
    void TellUnread(const korvale::base::Error& error);
    void ClearUnread();
    void LoadBlock(std::unique_ptr<korvale::block::BlockLoad> load, const std::filesystem::path& input,
                   const QString& regionName);
    /// Where an output named name goes: the directory the list shows (the
    /// working directory). Throws base::Error (OutputIsInput) when that is the
    /// file of a tab.
    std::filesystem::path OutputTarget(const std::string& name) const;

    std::unique_ptr<korvale::block::MeshStore> m_store;
    /// The plot window's hooks over the store.
    std::unique_ptr<SceneHooks> m_scene;
    QPointer<SearchJob> m_search;
    std::array<LoadJob*, korvale::block::MaxMeshTabs> m_loads{};
    /// The loads waiting for memory, admitted in the order they started.
    LoadQueue* m_loadQueue = nullptr;
    std::array<ListingModel*, korvale::block::MaxMeshTabs> m_listings{};
    std::array<QString, korvale::block::MaxMeshTabs> m_captions;
    std::array<QString, korvale::block::MaxMeshTabs> m_regions;
    /// The file each tab was read from (a tile's archive for a zip entry),
    /// and for a DEM tile where it is.
    std::array<std::filesystem::path, korvale::block::MaxMeshTabs> m_inputs;
    std::array<std::optional<korvale::dem::DemTilePath>, korvale::block::MaxMeshTabs> m_tiles;
    std::filesystem::path m_gisDirectory;
    /// What the search could not read, each "PATH: reason".
    QStringList m_unread;
    /// One thread writes the exports, in the order they were asked for.
    QThreadPool m_exportPool;
    /// Each tab's sheet, by slot; nullptr for a free slot.
    std::array<QWidget*, korvale::block::MaxMeshTabs> m_sheets{};
    /// Exports being written of each slot's block, which a closed tab's
    /// block waits for before it leaves the store.
    std::array<int, korvale::block::MaxMeshTabs> m_exporting{};
    std::array<bool, korvale::block::MaxMeshTabs> m_closing{};
    /// The directories a search has still to walk after the one it walks.
    std::vector<std::filesystem::path> m_searchRoots;
    /// The slot the tab bar's menu was opened on; -1 for the active tab.
    int m_menuSlot = -1;
    QStringList m_failures;
    bool m_failureBoxShown = false;
    bool m_holdFailures = false;  // the failures that come now are told together afterwards
    QTimer* m_loadBarDelay = nullptr;
    int m_batchLoads = 0;  // started since the bar was last idle
    int m_batchEnded = 0;  // of them, ended, failed or stopped
    bool m_fitWhenIdle = false;  // many were loaded at once: all are framed once they end
    int m_newest = -1;
    /// The loads that reset the choice of a tab since the user last chose
    /// one, oldest first, with the choice each found.
    struct ChoiceReset {
        int Slot;
        int Before;
    };
    std::vector<ChoiceReset> m_choiceResets;
    int m_sliceRowLimit = 0;
    bool m_outerSizePending = true;
};

/// The author named in the about box.
inline constexpr const char* AuthorName = "Ren Aoyagi";

/// The text of the about box.
QString AboutText();

/// The completion message of an export written as `name` into dir.
QString SavedText(const QString& dir, const QString& name);

/// What UnreadFiles is called by assistive technology while it is hidden;
/// shown, it is called by its text.
QString NothingUnreadText();

/// A tab's caption: the block code, "/", the region name without its trailing
/// blanks and control characters.
QString TabCaption(const QString& blockCode, const QString& regionName);

}  // namespace korvale::app

using korvale::app::TFFileInfo;

namespace korvale::plot {
class TFPlot;
}

/// The two windows, set once at start-up.
extern TFFileInfo* FFileInfo;
extern korvale::plot::TFPlot* FPlot;
