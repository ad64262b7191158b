// The main window's layout: every control under its own name, with its
// accessible name, font, size and place; the menus and their keys; the tab
// sheet that each load adds; the catalogue's hint and column widths; and the
// outer size fixed once the window manager has framed the window, within the
// screen's available area. What the controls do is in FileInfo.cpp and
// FileInfoLoads.cpp.
#include "app/FileInfo.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMoveEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/DirectoryList.h"
#include "app/ScreenFit.h"

namespace korvale::app {

namespace {

// The outer size in pixels, frame included, that FitOuterSize aims for. Until the frame is known,
// the client area has this size.
constexpr int WindowWidth = 687;
constexpr int WindowHeight = 752;
constexpr int SearchPaneWidth = 304;
constexpr int DirectoryListHeight = 148;

// The families are tried in order, so the later ones serve where the first is not installed. The
// size is in pixels, like the fixed heights of the bars that hold the text.
QFont WindowFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAGothic")});
    font.setPixelSize(pixelSize);
    return font;
}

// Hands back the same pointer with its own type, so that a control can be created, named and
// stored in one expression. Ownership is not touched.
template <class W>
W* Named(W* widget, const char* name, const QString& accessibleName)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setAccessibleName(accessibleName);
    return widget;
}

// The field has to exist before its label, which is why the callers make each field first although
// the label stands to its left.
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

QAction* AddNamedAction(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// A read-only counter or progress field: skipped by the Tab key.
QLineEdit* MakeField(const char* name, const QString& accessibleName)
{
    auto* edit = Named(new QLineEdit, name, accessibleName);
    edit->setReadOnly(true);
    // A click still gives focus, so the text can be selected and copied.
    edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
}

}  // namespace

void TFFileInfo::BuildLayout()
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
    // Shown, its accessible name is its text (TellUnread).
    UnreadFiles = Named(new QLabel, "UnreadFiles", NothingUnreadText());
    UnreadFiles->hide();
    StatusBar1->addWidget(UnreadFiles, 1);
    setStatusBar(StatusBar1);
    BuildMenus();
    setAcceptDrops(true);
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
                                 QStringLiteral("地域名"), QStringLiteral("ファイル")});
    ListViewFI->setRootIsDecorated(false);
    ListViewFI->setItemsExpandable(false);
    ListViewFI->setUniformRowHeights(true);
    ListViewFI->setSortingEnabled(false);
    ListViewFI->setAllColumnsShowFocus(true);
    // Shift and Ctrl choose several; Return, Enter or a double click loads
    // what is chosen.
    ListViewFI->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewFI->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewFI->setToolTip(QStringLiteral("ダブルクリックでデータ展開、OpenGLで表示します。"));
    QTreeWidgetItem* header = ListViewFI->headerItem();
    header->setTextAlignment(ColumnNumber, Qt::AlignLeft | Qt::AlignVCenter);
    header->setTextAlignment(ColumnBlock, Qt::AlignCenter);
    header->setTextAlignment(ColumnRegion, Qt::AlignCenter);
    header->setTextAlignment(ColumnPath, Qt::AlignLeft | Qt::AlignVCenter);
    ListViewFI->header()->setStretchLastSection(false);
    // 地域名 and ファイル widen to their longest text (FitCatalogueColumn);
    // the list scrolls sideways to them.
    ListViewFI->setColumnWidth(ColumnNumber, 40);
    ListViewFI->setColumnWidth(ColumnBlock, 100);
    ListViewFI->setColumnWidth(ColumnRegion, 130);
    ListViewFI->setColumnWidth(ColumnPath, 130);
    ListViewFI->setContextMenuPolicy(Qt::CustomContextMenu);
    lowerLayout->addWidget(ListViewFI, 1);

    // Over the empty catalogue; a child of the viewport, so it scrolls with
    // nothing and readers find it inside the list.
    CatalogueHint = new QLabel(ListViewFI->viewport());
    CatalogueHint->setObjectName(QStringLiteral("CatalogueHint"));
    CatalogueHint->setWordWrap(true);
    CatalogueHint->setAlignment(Qt::AlignCenter);
    CatalogueHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    ListViewFI->viewport()->installEventFilter(this);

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

    LoadBar = Named(new QFrame, "LoadBar", QStringLiteral("読み込みの進み"));
    auto* loads = new QHBoxLayout(LoadBar);
    loads->setContentsMargins(6, 0, 6, 0);
    loads->setSpacing(4);
    LoadProgressBar = Named(new QProgressBar, "LoadProgressBar", QStringLiteral("読み込んだブロック"));
    LoadProgressBar->setRange(0, 1000);
    LoadProgressBar->setTextVisible(true);
    CancelLoads = Named(new QPushButton(QStringLiteral("キャンセル")), "CancelLoads", QStringLiteral("キャンセル"));
    CancelLoads->setToolTip(QStringLiteral("読み込み中のブロックをすべて取りやめます（読み込み済みのタブは残ります）"));
    loads->addWidget(LoadProgressBar, 1);
    loads->addWidget(CancelLoads);
    LoadBar->hide();
    panel->addWidget(LoadBar);

    PageControlBox = Named(new QTabWidget, "PageControlBox", QStringLiteral("ブロック一覧"));
    PageControlBox->setToolTip(QStringLiteral("タブを選ぶとGL上で標高が50m高く表示されます。"));
    PageControlBox->setUsesScrollButtons(true);
    PageControlBox->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    panel->addWidget(PageControlBox, 1);
}

void TFFileInfo::BuildMenus()
{
    PopupMenu = Named(new QMenu(this), "PopupMenu", QStringLiteral("データセーブ"));
    DisplaySave = AddNamedAction(PopupMenu, "DisplaySave", QStringLiteral("表示情報をファイルに保存"));
    CsvSave = AddNamedAction(PopupMenu, "CsvSave", QStringLiteral("ＣＳＶファイルに保存する"));
    TifSave = AddNamedAction(PopupMenu, "TifSave", QStringLiteral("GeoTIFFで保存"));

    PopupMenuMain = Named(new QMenu(this), "PopupMenuMain", QStringLiteral("メインメニュー"));
    N2 = AddNamedAction(PopupMenuMain, "N2", QStringLiteral("このソフトについて"));
    setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenuCatalogue = Named(new QMenu(this), "PopupMenuCatalogue", QStringLiteral("一覧のメニュー"));
    // Return and Enter are the catalogue's own keys (ListViewFIKeyDown): the
    // item only names them.
    LoadSelected = AddNamedAction(PopupMenuCatalogue, "LoadSelected", QStringLiteral("選択したファイルを読み込む\tEnter"));
    LoadAll = AddNamedAction(PopupMenuCatalogue, "LoadAll", QStringLiteral("すべて読み込む"));

    // The tab keys work wherever the focus is in this window.
    PopupMenuTab = Named(new QMenu(this), "PopupMenuTab", QStringLiteral("タブのメニュー"));
    CloseTab = AddNamedAction(PopupMenuTab, "CloseTab", QStringLiteral("タブを閉じる"));
    CloseTab->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4)});
    PopupMenuTab->addSeparator();
    NextTab = AddNamedAction(PopupMenuTab, "NextTab", QStringLiteral("次のタブ"));
    NextTab->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    PreviousTab = AddNamedAction(PopupMenuTab, "PreviousTab", QStringLiteral("前のタブ"));
    PreviousTab->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
    for (QAction* action : {CloseTab, NextTab, PreviousTab}) {
        action->setShortcutContext(Qt::WindowShortcut);
        action->setShortcutVisibleInContextMenu(true);
        addAction(action);
    }
}

void TFFileInfo::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FitOuterSize();
    KeepOnScreen();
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
    KeepOnScreen();
    emit OuterSizeSet();
}

// A screen lower than the window (1366 x 768 less a panel) takes it whole:
// it is moved up and, where it must be, made lower, never below its least
// size.
void TFFileInfo::KeepOnScreen()
{
    const QScreen* shown = screen();
    if (!shown) return;
    FitOnScreen(this, shown->availableGeometry());
}

void TFFileInfo::PlaceCatalogueHint()
{
    const QRect area = ListViewFI->viewport()->rect().adjusted(12, 12, -12, -12);
    CatalogueHint->setGeometry(area);
}

void TFFileInfo::FitCatalogueColumn(const QTreeWidgetItem* item, int column)
{
    // As resizeColumnToContents measures, for this item alone: a search of
    // thousands of entries measures each once.
    const int width = ListViewFI->sizeHintForIndex(ListViewFI->indexFromItem(item, column)).width();
    if (width > ListViewFI->columnWidth(column)) ListViewFI->setColumnWidth(column, width);
}

void TFFileInfo::AddTabSheet(int n, const QString& caption)
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("TabSheet%1").arg(n));
    sheet->setAccessibleName(caption);
    auto* list = new QListView(sheet);
    list->setObjectName(QStringLiteral("ListBox%1").arg(n));
    list->setAccessibleName(caption);
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The notice sits above the listing, never among its lines.
    auto* notice = new QLabel(sheet);
    notice->setObjectName(QStringLiteral("Notice%1").arg(n));
    notice->setAccessibleName(QStringLiteral("注意"));
    notice->setWordWrap(true);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice->setVisible(false);
    auto* fill = new QVBoxLayout(sheet);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(notice);
    fill->addWidget(list);
    {
        // Only the user's choice of a tab raises a block.
        const QSignalBlocker blocker(PageControlBox);
        QString shown = caption;
        PageControlBox->addTab(sheet, shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    m_sheets[static_cast<std::size_t>(n)] = sheet;
    ListBoxes[static_cast<std::size_t>(n)] = list;
    Notices[static_cast<std::size_t>(n)] = notice;
}

void TFFileInfo::RemoveTabSheet(int n)
{
    const auto slot = static_cast<std::size_t>(n);
    QWidget* sheet = m_sheets[slot];
    {
        const QSignalBlocker blocker(PageControlBox);
        PageControlBox->removeTab(PageControlBox->indexOf(sheet));
    }
    sheet->deleteLater();  // with its listing, its model and its notice
    m_sheets[slot] = nullptr;
    ListBoxes[slot] = nullptr;
    Notices[slot] = nullptr;
}

}  // namespace korvale::app
