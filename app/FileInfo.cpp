#include "app/FileInfo.h"

#include <fstream>
#include <utility>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMoveEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/DirectoryList.h"
#include "app/ListingModel.h"
#include "app/LoadJob.h"
#include "app/Search.h"
#include "app/platform/Dialogs.h"
#include "app/platform/Metrics.h"
#include "app/platform/RunGuarded.h"
#include "app/platform/Settings.h"
#include "app/platform/Text.h"
#include "geo/GeoConv.h"
#include "mesh/Export.h"
#include "mesh/MeshFormat.h"
#include "mesh/MeshPath.h"
#include "mesh/MeshScene.h"
#include "mesh/gl/MeshSceneGL.h"
#include "plot/GLPlot.h"

TFFileInfo* FFileInfo = nullptr;
korvale::plot::TFPlot* FPlot = nullptr;

namespace korvale::app {

namespace fs = std::filesystem;
using korvale::mesh::MaxMeshTabs;

namespace {

constexpr int WindowWidth = 687;
constexpr int WindowHeight = 752;
constexpr int SearchPaneWidth = 304;
constexpr int DirectoryListHeight = 148;

QFont WindowFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAGothic")});
    font.setPixelSize(pixelSize);
    return font;
}

template <class W>
W* Named(W* widget, const char* name, const QString& accessibleName)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setAccessibleName(accessibleName);
    return widget;
}

QLabel* MakeLabel(const char* name, const QString& text, QWidget* buddy)
{
    auto* label = Named(new QLabel(text), name, text);
    label->setFont(WindowFont(13));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    label->setBuddy(buddy);
    return label;
}

// A read-only counter or progress field: skipped by the Tab key.
QLineEdit* MakeField(const char* name, const QString& accessibleName)
{
    auto* edit = Named(new QLineEdit, name, accessibleName);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
}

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

QString TabCaption(const QString& blockCode, const QString& regionName)
{
    qsizetype end = regionName.size();
    while (end > 0 && regionName.at(end - 1).unicode() <= 0x20) --end;
    return blockCode + QStringLiteral("/") + regionName.left(end);
}

TFFileInfo::TFFileInfo(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FFileInfo"));
    setWindowTitle(QStringLiteral("標高ファイル表示/変換"));
    setAccessibleName(windowTitle());
    setFont(WindowFont(12));
    // The client area until the frame is known (FitOuterSize).
    resize(WindowWidth, WindowHeight);

    Splitter3 = Named(new QSplitter(Qt::Horizontal), "Splitter3", QStringLiteral("Splitter3"));
    Splitter3->setHandleWidth(3);
    Splitter3->setChildrenCollapsible(false);
    setCentralWidget(Splitter3);
    BuildSearchPane();
    BuildTabPane();
    Splitter3->setStretchFactor(0, 0);
    Splitter3->setStretchFactor(1, 1);
    Splitter3->setSizes({SearchPaneWidth, WindowWidth - SearchPaneWidth});

    StatusBar1 = Named(new QStatusBar, "StatusBar1", QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    setStatusBar(StatusBar1);
    BuildMenus();

    connect(DirectoryListBox1, &QListWidget::itemDoubleClicked, this,
            &TFFileInfo::DirectoryListBox1DblClick);
    connect(DirectoryListBox1, &DirectoryList::DirectoryChanged, this,
            &TFFileInfo::DirectoryListBox1Change);
    connect(DriveComboBox1, &QComboBox::activated, this, &TFFileInfo::DriveComboBox1Change);
    connect(BitBtn1, &QPushButton::clicked, this, &TFFileInfo::BitBtn1Click);
    connect(ListViewFI, &QTreeWidget::itemClicked, this, &TFFileInfo::ListViewFIClick);
    connect(ListViewFI, &QTreeWidget::itemDoubleClicked, this, &TFFileInfo::ListViewFIDblClick);
    ListViewFI->installEventFilter(this);
    connect(PageControlBox, &QTabWidget::currentChanged, this, &TFFileInfo::PageControlBoxChange);
    connect(DisplaySave, &QAction::triggered, this, &TFFileInfo::DisplaySaveClick);
    connect(CsvSave, &QAction::triggered, this, &TFFileInfo::CsvSaveClick);
    connect(N2, &QAction::triggered, this, &TFFileInfo::N2Click);
    connect(this, &QWidget::customContextMenuRequested, this, &TFFileInfo::FormContextPopup);

    korvale::geo::InitZoneTable();
    FormCreate();
}

TFFileInfo::~TFFileInfo()
{
    // Nothing may reach the handlers while the controls go: removing the
    // tabs would report a change of the active tab.
    PageControlBox->blockSignals(true);
    if (m_search) m_search->Cancel();
    for (LoadJob*& job : m_loads) {
        delete job;
        job = nullptr;
    }
}

void TFFileInfo::BuildSearchPane()
{
    GroupBox1 = Named(new QGroupBox(QStringLiteral("ファイル検索")), "GroupBox1",
                      QStringLiteral("ファイル検索"));
    Splitter3->addWidget(GroupBox1);
    auto* pane = new QVBoxLayout(GroupBox1);
    pane->setContentsMargins(2, 2, 2, 2);
    pane->setSpacing(0);

    Panel1 = Named(new QFrame, "Panel1", QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setFixedHeight(25);
    auto* drives = new QHBoxLayout(Panel1);
    drives->setContentsMargins(4, 2, 4, 2);
    DriveComboBox1 = Named(new QComboBox, "DriveComboBox1", QStringLiteral("ドライブ"));
    // Long volume names must not widen the pane.
    DriveComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DriveComboBox1->setMinimumContentsLength(8);
    drives->addWidget(DriveComboBox1);
    pane->addWidget(Panel1);

    Splitter2 = Named(new QSplitter(Qt::Vertical), "Splitter2", QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(3);
    Splitter2->setChildrenCollapsible(false);
    pane->addWidget(Splitter2, 1);

    DirectoryListBox1 = Named(new DirectoryList, "DirectoryListBox1", QStringLiteral("ディレクトリ一覧"));
    Splitter2->addWidget(DirectoryListBox1);

    auto* lower = new QWidget;
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    Splitter2->addWidget(lower);
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    Splitter2->setSizes({DirectoryListHeight, WindowHeight});

    GroupBox3 = Named(new QGroupBox, "GroupBox3", QStringLiteral("検索バー"));
    GroupBox3->setFixedHeight(35);
    auto* bar = new QHBoxLayout(GroupBox3);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(3);
    Edit2 = MakeField("Edit2", QStringLiteral("ディレクトリ"));
    Edit2->setFixedWidth(49);
    Label2 = MakeLabel("Label2", QStringLiteral("ディレクトリ"), Edit2);
    EditSerch = MakeField("EditSerch", QStringLiteral("検索数"));
    EditSerch->setMinimumWidth(40);
    Label1 = MakeLabel("Label1", QStringLiteral("検索数"), EditSerch);
    BitBtn1 = Named(new QPushButton(QStringLiteral("検索")), "BitBtn1", QStringLiteral("検索"));
    BitBtn1->setFixedSize(35, 23);
    BitBtn1->setToolTip(QStringLiteral("現在選択されているディレクトリ以下でメッシュファイルを検索する。"));
    bar->addWidget(Label2);
    bar->addWidget(Edit2);
    bar->addWidget(Label1);
    bar->addWidget(EditSerch, 1);
    bar->addWidget(BitBtn1);
    lowerLayout->addWidget(GroupBox3);

    ListViewFI = Named(new QTreeWidget, "ListViewFI", QStringLiteral("メッシュファイル一覧"));
    ListViewFI->setColumnCount(4);
    ListViewFI->setHeaderLabels({QStringLiteral("番号"), QStringLiteral("ブロック"),
                                 QStringLiteral("地域名"), QString()});
    ListViewFI->setRootIsDecorated(false);
    ListViewFI->setItemsExpandable(false);
    ListViewFI->setUniformRowHeights(true);
    ListViewFI->setSortingEnabled(false);
    ListViewFI->setAllColumnsShowFocus(true);
    ListViewFI->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewFI->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewFI->setToolTip(QStringLiteral("ダブルクリックでデータ展開、OpenGLで表示します。"));
    QTreeWidgetItem* header = ListViewFI->headerItem();
    header->setTextAlignment(ColumnNumber, Qt::AlignLeft | Qt::AlignVCenter);
    header->setTextAlignment(ColumnBlock, Qt::AlignCenter);
    header->setTextAlignment(ColumnRegion, Qt::AlignCenter);
    ListViewFI->header()->setStretchLastSection(false);
    ListViewFI->setColumnWidth(ColumnNumber, 40);
    ListViewFI->setColumnWidth(ColumnBlock, 100);
    ListViewFI->setColumnWidth(ColumnRegion, 130);
    ListViewFI->setColumnHidden(ColumnPath, true);
    lowerLayout->addWidget(ListViewFI, 1);

    FillVolumes(DriveComboBox1);
    SelectVolumeOf(DriveComboBox1, DirectoryListBox1->Directory());
}

void TFFileInfo::BuildTabPane()
{
    GroupBox2 = Named(new QGroupBox(QStringLiteral("処理プロセス")), "GroupBox2",
                      QStringLiteral("処理プロセス"));
    Splitter3->addWidget(GroupBox2);
    auto* outer = new QVBoxLayout(GroupBox2);
    outer->setContentsMargins(2, 2, 2, 2);

    Panel3 = Named(new QFrame, "Panel3", QStringLiteral("Panel3"));
    outer->addWidget(Panel3);
    auto* panel = new QVBoxLayout(Panel3);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(2);

    GroupBox4 = Named(new QGroupBox, "GroupBox4", QStringLiteral("読み込みの進み"));
    GroupBox4->setFixedHeight(32);
    auto* bar = new QHBoxLayout(GroupBox4);
    bar->setContentsMargins(6, 3, 6, 3);
    bar->setSpacing(4);
    EditProc = MakeField("EditProc", QStringLiteral("ブロック名"));
    Label3 = MakeLabel("Label3", QStringLiteral("ブロック名"), EditProc);
    EditCount = MakeField("EditCount", QStringLiteral("プロット数"));
    EditCount->setFixedWidth(106);
    Label4 = MakeLabel("Label4", QStringLiteral("プロット数"), EditCount);
    bar->addWidget(Label3);
    bar->addWidget(EditProc, 1);
    bar->addWidget(Label4);
    bar->addWidget(EditCount);
    panel->addWidget(GroupBox4);

    PageControlBox = Named(new QTabWidget, "PageControlBox", QStringLiteral("ブロック一覧"));
    PageControlBox->setToolTip(QStringLiteral("タブを選ぶとGL上で標高が50m高く表示されます。"));
    PageControlBox->setUsesScrollButtons(true);
    panel->addWidget(PageControlBox, 1);
}

void TFFileInfo::BuildMenus()
{
    PopupMenu = Named(new QMenu(this), "PopupMenu", QStringLiteral("データセーブ"));
    DisplaySave = PopupMenu->addAction(QStringLiteral("表示情報をファイルに保存"));
    DisplaySave->setObjectName(QStringLiteral("DisplaySave"));
    CsvSave = PopupMenu->addAction(QStringLiteral("ＣＳＶファイルに保存する"));
    CsvSave->setObjectName(QStringLiteral("CsvSave"));

    PopupMenuMain = Named(new QMenu(this), "PopupMenuMain", QStringLiteral("メインメニュー"));
    N2 = PopupMenuMain->addAction(QStringLiteral("このソフトについて"));
    N2->setObjectName(QStringLiteral("N2"));
    setContextMenuPolicy(Qt::CustomContextMenu);
}

bool TFFileInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListViewFI && event->type() == QEvent::KeyPress &&
        ListViewFIKeyDown(static_cast<const QKeyEvent*>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void TFFileInfo::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FitOuterSize();
}

void TFFileInfo::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    FitOuterSize();
}

// The fixed size is the outer one, frame included. The frame is known only
// once the window manager has framed the shown window; without one it stays
// empty and the size is left as it is.
void TFFileInfo::FitOuterSize()
{
    if (!m_outerSizePending || !isVisible()) return;
    const QSize outer = frameGeometry().size();
    const QSize client = size();
    if (outer == client) return;
    m_outerSizePending = false;
    // A size that the user or the system chose meanwhile stays.
    if (client != QSize(WindowWidth, WindowHeight)) return;
    resize(WindowWidth - (outer.width() - client.width()),
           WindowHeight - (outer.height() - client.height()));
    emit OuterSizeSet();
}

void TFFileInfo::FormCreate()
{
    const QString dir = ReadDirSetting();
    if (!dir.isEmpty() && dir != DirectoryListBox1->Directory())
        RunGuarded([&] { DirectoryListBox1->SetDirectory(dir); });
    m_store = std::make_unique<korvale::mesh::MeshStore>();
    CaptionOffset = StyleCaptionOffset(style());
}

const ListingModel* TFFileInfo::Listing(int tab) const
{
    return tab >= 0 && tab < MaxMeshTabs ? m_listings[static_cast<std::size_t>(tab)] : nullptr;
}

bool TFFileInfo::SearchRunning() const { return m_search && m_search->Running(); }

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

void TFFileInfo::BitBtn1Click()
{
    if (m_search) {
        m_search->Cancel();
        m_search->deleteLater();
    }
    ListViewFI->clear();
    EditSerch->setText(QStringLiteral("0"));
    Edit2->setText(QStringLiteral("1"));
    SearchDirectory(QStringToPath(DirectoryListBox1->Directory()));
}

void TFFileInfo::SearchDirectory(const fs::path& dir)
{
    SearchEvents events;
    events.DirectoryEntered = [this](const fs::path&) { Advance(Edit2); };
    events.NameMatched = [this](const fs::path&) { Advance(EditSerch); };
    events.MeshFileFound = [this](const fs::path& path) { AddCatalogueEntry(path); };
    m_search = new SearchJob(dir, std::move(events), this);
    connect(m_search, &SearchJob::Finished, this, &TFFileInfo::SearchEnded);
    m_search->Start();
}

void TFFileInfo::SearchEnded()
{
    if (EditSerch->text().toLongLong() < 1)
        ShowWarning(this, QStringLiteral("指定ディレクトリ以下にメッシュファイルが見つかりません"));
    emit SearchFinished();
}

void TFFileInfo::AddCatalogueEntry(const fs::path& path)
{
    std::string head(korvale::mesh::MeshRecordLength, '\0');
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return;
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
    }
    const korvale::mesh::CatalogueFields fields = korvale::mesh::ReadCatalogueFields(head);

    auto* item = new QTreeWidgetItem;
    item->setText(ColumnNumber, QString::number(ListViewFI->topLevelItemCount() + 1));
    item->setText(ColumnBlock, Cp932ToQString(fields.BlockCode));
    item->setText(ColumnRegion, Cp932ToQString(fields.RegionName));
    item->setText(ColumnPath, PathToQString(path));
    item->setData(ColumnPath, Qt::UserRole, QByteArray::fromStdString(korvale::mesh::MeshPathOf(path)));
    item->setTextAlignment(ColumnBlock, Qt::AlignCenter);
    item->setTextAlignment(ColumnRegion, Qt::AlignCenter);
    ListViewFI->addTopLevelItem(item);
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

void TFFileInfo::ListViewFIDblClick()
{
    const QList<QTreeWidgetItem*> selected = ListViewFI->selectedItems();
    if (selected.isEmpty()) return;
    const QTreeWidgetItem* entry = selected.front();
    if (PageControlBox->count() >= MaxMeshTabs) {
        ShowWarning(this, QStringLiteral("これ以上ブロックを読み込めません（最大 %1 タブ）").arg(MaxMeshTabs));
        return;
    }
    RunGuarded([&] {
        if (!FPlot->isVisible()) {
            FPlot->show();
            InstallPlotHooks();
        }
        m_store->SelectedTab = -1;
        const std::string path = entry->data(ColumnPath, Qt::UserRole).toByteArray().toStdString();
        const QString region = entry->text(ColumnRegion);
        const int n = PageControlBox->count();
        const auto slot = static_cast<std::size_t>(n);
        m_store->LastTab = n;

        auto* sheet = new QWidget;
        m_captions[slot] = TabCaption(entry->text(ColumnBlock), region);
        sheet->setObjectName(QStringLiteral("TabSheet%1").arg(n));
        sheet->setAccessibleName(m_captions[slot]);
        auto* list = new QListView(sheet);
        list->setObjectName(QStringLiteral("ListBox%1").arg(n));
        list->setAccessibleName(m_captions[slot]);
        list->setUniformItemSizes(true);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        auto* fill = new QVBoxLayout(sheet);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(list);
        {
            // Only the user's choice of a tab raises a block.
            const QSignalBlocker blocker(PageControlBox);
            QString shown = m_captions[slot];
            PageControlBox->addTab(sheet, shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
        }
        TabSheets[slot] = sheet;
        ListBoxes[slot] = list;
        LoadMeshFile(path, region);
    });
}

void TFFileInfo::InstallPlotHooks()
{
    const korvale::mesh::MeshStore* store = m_store.get();
    FPlot->DrawHook = [store] { korvale::mesh::DrawMeshes(*store); };
    FPlot->PickHook = [store](korvale::plot::PickPass& pass) {
        korvale::mesh::DrawMeshesForPick(*store, pass);
    };
    FPlot->ReportHook = [this](std::uint32_t hit) { return PickText(hit); };
}

QString TFFileInfo::PickText(std::uint32_t hit) const
{
    const int tab = static_cast<int>(hit >> 24);
    const int point = static_cast<int>(hit & 0xFFFFFFu);
    if (tab > m_store->LastTab) return QString();
    const auto slot = static_cast<std::size_t>(tab);
    if (point >= m_store->ConvertedCounts[slot]) return QString();
    const std::string report = korvale::mesh::PickReport(m_captions[slot].toStdString(), point,
                                                         m_store->Points[slot][static_cast<std::size_t>(point)]);
    return QString::fromUtf8(report.data(), static_cast<qsizetype>(report.size()));
}

void TFFileInfo::LoadMeshFile(const std::string& path, const QString& regionName)
{
    const int tab = m_store->LastTab;
    const auto slot = static_cast<std::size_t>(tab);
    auto* model = new ListingModel(*m_store, tab, ListBoxes[slot]);
    ListBoxes[slot]->setModel(model);
    m_listings[slot] = model;
    m_regions[slot] = regionName;

    auto* job = new LoadJob(*m_store, tab, path, model, this);
    m_loads[slot] = job;
    connect(job, &LoadJob::Progress, this, &TFFileInfo::LoadProgress);
    connect(job, &LoadJob::Ended, this, &TFFileInfo::LoadEnded);
    if (const auto error = job->Start()) {
        LoadEnded(tab, false, *error);
        return;
    }
    FPlot->CenterView(m_store->SceneCenterX, m_store->SceneCenterZ);
    FPlot->Redraw();
    job->Run(m_sliceRowLimit);
}

// Reported once the rows have started converting: a file that fails before
// its first row leaves both fields showing the previous load. The count moves
// only with converted points.
void TFFileInfo::LoadProgress(int tab, int pointsConverted)
{
    EditProc->setText(m_regions[static_cast<std::size_t>(tab)]);
    if (pointsConverted > 0) EditCount->setText(QString::number(pointsConverted));
    FPlot->Redraw();
}

void TFFileInfo::LoadEnded(int tab, bool succeeded, const QString& error)
{
    if (succeeded) {
        QListView* list = ListBoxes[static_cast<std::size_t>(tab)];
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
            PopupMenu->popup(list->viewport()->mapToGlobal(at));
        });
        list->setToolTip(QStringLiteral("右クリックでデータセーブメニューが表示されます"));
    } else {
        ShowErrorBox(error);
    }
    emit LoadFinished(tab, succeeded);
}

void TFFileInfo::PageControlBoxChange(int index)
{
    m_store->SelectedTab = index;
    FPlot->Redraw();
}

void TFFileInfo::DisplaySaveClick() { ExportActiveTab(".txt"); }

void TFFileInfo::CsvSaveClick() { ExportActiveTab(".csv"); }

void TFFileInfo::ExportActiveTab(const char* extension)
{
    RunGuarded([&] {
        const int tab = PageControlBox->currentIndex();
        if (tab < 0) return;
        const auto slot = static_cast<std::size_t>(tab);
        const LoadJob* job = m_loads[slot];
        if (!job || !job->Succeeded()) return;  // the menu comes only with a complete load
        const std::string name = korvale::mesh::OutputName(m_store->FileNames[slot], extension);
        const fs::path target = fs::current_path() / korvale::mesh::PathOfMeshPath(name);
        const korvale::mesh::MeshPoint* points = m_store->Points[slot].get();
        const int count = m_store->PointCounts[slot];
        if (std::string_view(extension) == ".txt")
            korvale::mesh::WriteTextExport(target, m_listings[slot]->InfoLines(), points, count,
                                           m_listings[slot]->GridRows());
        else
            korvale::mesh::WriteCsvExport(target, points, count);
        ShowMessage(nullptr, SavedText(QDir::currentPath(), PathToQString(korvale::mesh::PathOfMeshPath(name))));
    });
}

}  // namespace korvale::app
