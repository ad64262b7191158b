// Start-up: the window and its controls, the remembered directory, the
// directory list and the about box.
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "app/DirectoryList.h"
#include "app/FileInfo.h"
#include "app/platform/Text.h"
#include "plot/GLPlot.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;

// Opens the settings anew on every call. A missing key gives an invalid QVariant, whose toString()
// is empty, so the tests read an empty result as "nothing was stored".
QString StoredDir()
{
    return QSettings(QStringLiteral("Velbrant"), QStringLiteral("Korvale"))
        .value(QStringLiteral("CONFIG/DIR"))
        .toString();
}

// Call it before StartApp(), so that the start finds the directory as a remembered one. The local
// QSettings writes its value out at the latest when it is destroyed at the end of the function.
void StoreDir(const QString& dir)
{
    QSettings settings(QStringLiteral("Velbrant"), QStringLiteral("Korvale"));
    settings.setValue(QStringLiteral("CONFIG/DIR"), dir);
}

// The form in which the directory is kept in the settings and named in the error message, so
// expectations on either go through here.
QString Native(const fs::path& path) { return QDir::toNativeSeparators(QString::fromStdString(path.string())); }

// Compares the whole text and returns the topmost match, or null if there is none. An ancestor and
// a subdirectory of the same name would both match, and the ancestor would win.
QListWidgetItem* DirectoryItem(const QString& text)
{
    QListWidget* list = FFileInfo->DirectoryListBox1;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text) return list->item(i);
    return nullptr;
}

// The first row shown, and whether an entry is wholly in sight.
int TopRow(const QListWidget* list) { return list->indexAt(QPoint(1, 1)).row(); }

// A null item counts as not in sight, which covers item() with a row past the end. Both rectangles
// are in viewport coordinates, and a row cut off at an edge is not contained.
bool InSight(const QListWidget* list, const QListWidgetItem* item)
{
    return item && list->viewport()->rect().contains(list->visualItemRect(item));
}

// The entry must be scrolled into view, as the clicks go to the middle of its rectangle in the
// viewport. A missing entry ends only this helper, not the calling test, which then fails at its
// own wait.
void DoubleClickDirectory(const QString& text)
{
    QListWidgetItem* item = DirectoryItem(text);
    ASSERT_NE(item, nullptr) << text.toStdString();
    QListWidget* list = FFileInfo->DirectoryListBox1;
    // Taken once, before the first click, so that both clicks land on the same point.
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

using StartupTest = AppTest;

TEST_F(StartupTest, WindowHasItsControlsCaptionsAndColumns)
{
    StartApp();
    EXPECT_EQ(FFileInfo->windowTitle(), QStringLiteral("標高ファイル表示/変換"));
    EXPECT_EQ(FFileInfo->font().families().value(0), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(FFileInfo->font().pixelSize(), 12);
    EXPECT_EQ(FFileInfo->GroupBox1->title(), QStringLiteral("ファイル検索"));
    EXPECT_EQ(FFileInfo->GroupBox1->width(), 304);
    EXPECT_EQ(FFileInfo->DirectoryListBox1->height(), 148);
    EXPECT_EQ(FFileInfo->GroupBox2->title(), QStringLiteral("処理プロセス"));
    EXPECT_EQ(FFileInfo->BitBtn1->text(), QStringLiteral("検索"));
    EXPECT_EQ(FFileInfo->BitBtn1->toolTip(),
              QStringLiteral("現在選択されているディレクトリ以下でメッシュファイルを検索する。"));
    EXPECT_EQ(FFileInfo->PageControlBox->toolTip(),
              QStringLiteral("タブを選ぶとGL上で標高が50m高く表示されます。"));
    EXPECT_EQ(FFileInfo->PageControlBox->count(), 0);
    EXPECT_EQ(FFileInfo->DisplaySave->text(), QStringLiteral("表示情報をファイルに保存"));
    EXPECT_EQ(FFileInfo->CsvSave->text(), QStringLiteral("ＣＳＶファイルに保存する"));
    EXPECT_EQ(FFileInfo->N2->text(), QStringLiteral("このソフトについて"));

    for (QLabel* label : {FFileInfo->Label1, FFileInfo->Label2, FFileInfo->Label3, FFileInfo->Label4}) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_EQ(label->font().pixelSize(), 13);
    }
    for (QLineEdit* field : {FFileInfo->Edit2, FFileInfo->EditSerch, FFileInfo->EditProc, FFileInfo->EditCount}) {
        EXPECT_TRUE(field->isReadOnly());
        // A bit test rather than a comparison: StrongFocus and WheelFocus contain the TabFocus bit
        // and fail too, while ClickFocus, which still lets the text be selected with the mouse,
        // passes.
        EXPECT_FALSE(field->focusPolicy() & Qt::TabFocus);
    }

    const QTreeWidget* list = FFileInfo->ListViewFI;
    ASSERT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("番号"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("ブロック"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("地域名"));
    EXPECT_EQ(list->headerItem()->text(3), QStringLiteral("ファイル"));
    EXPECT_EQ(list->columnWidth(0), 40);
    EXPECT_EQ(list->columnWidth(1), 100);
    EXPECT_EQ(list->columnWidth(2), 130);
    EXPECT_FALSE(list->isColumnHidden(3));
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(list->isSortingEnabled());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->toolTip(), QStringLiteral("ダブルクリックでデータ展開、OpenGLで表示します。"));

    // Every control can be found by screen readers.
    for (QWidget* control : FFileInfo->findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively)) {
        // Widgets without a name, and the inner parts that Qt names itself with "qt_", such as the
        // viewport of a scroll area, are left out.
        if (control->objectName().isEmpty() || control->objectName().startsWith(QLatin1String("qt_"))) continue;
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).isEmpty())
            << control->objectName().toStdString();
    }

    ASSERT_NE(FPlot, nullptr);
    EXPECT_FALSE(FPlot->isVisible());
    // -1 stands for no tab, as 0 is already the first slot.
    EXPECT_EQ(FFileInfo->Store().LastTab, -1);
    EXPECT_EQ(FFileInfo->Store().SelectedTab, -1);
}

// 687 x 752 is the outer size: under a window manager the client area is that
// less the frame, without one (as under Xvfb alone) it is the whole of it.
TEST_F(StartupTest, TheOuterSizeIsFixedAndThePlotWindowStandsBesideIt)
{
    StartApp();
    EXPECT_TRUE(WaitUntil([] { return FFileInfo->frameGeometry().size() == QSize(687, 752); }))
        << FFileInfo->frameGeometry().width() << " x " << FFileInfo->frameGeometry().height();
    QTest::qWait(100);  // whatever the window system still reports changes nothing
    // Read only after the wait, since the plot window is measured against it. With left at 100 the
    // frame covers columns 100 to 786, so the plot window has to start at 100 + 687 = 787, the
    // first column past it.
    const QRect outer = FFileInfo->frameGeometry();
    EXPECT_EQ(outer.size(), QSize(687, 752));
    EXPECT_TRUE(outer.contains(FFileInfo->geometry()));
    if (FFileInfo->geometry() == outer) {
        EXPECT_EQ(FFileInfo->size(), QSize(687, 752));
    }

    // The hidden plot window is placed against the outer frame.
    EXPECT_TRUE(WaitUntil([&] { return FPlot->frameGeometry().topLeft() == QPoint(outer.left() + 687, outer.top()); }))
        << FPlot->frameGeometry().x() << "," << FPlot->frameGeometry().y();
    EXPECT_EQ(FPlot->frameGeometry().height(), 752);
}

TEST_F(StartupTest, WithoutSettingTheListShowsTheWorkingDirectory)
{
    StartApp();
    const QString work = QString::fromStdString(fs::current_path().string());
    EXPECT_EQ(FFileInfo->DirectoryListBox1->Directory(), work);
    const QListWidget* list = FFileInfo->DirectoryListBox1;
    // At least the root and the working directory's own entry, so the rows read below exist.
    ASSERT_GE(list->count(), 2);
    QDir root(work);
    // cdUp() returns false once there is no parent, which leaves root at the top of the file
    // system.
    while (root.cdUp()) {
    }
    EXPECT_EQ(list->item(0)->text(), QDir::toNativeSeparators(root.absolutePath()));  // root first
    EXPECT_EQ(list->currentItem()->text(), QDir(work).dirName());
    // Merely starting must not write the setting.
    EXPECT_TRUE(StoredDir().isEmpty());
}

// After every rebuild the list shows its top, root first, as far as the
// directory's own entry stays in sight.
TEST_F(StartupTest, TheListShowsItsTopWithTheDirectoryInSight)
{
    // Thirty directories, d10 to d39, to make the list longer than its height. With two digits
    // throughout, the order by name is also the order by number, so d39 comes last.
    for (int i = 10; i < 40; ++i) fs::create_directory(Work() / std::string("d").append(std::to_string(i)));
    fs::path deep = Work() / "d39";
    // The /= changes deep itself, so the directories nest: d39/n0, d39/n0/n1 and so on down to
    // n11.
    for (int i = 0; i < 12; ++i) fs::create_directory(deep /= std::string("n").append(std::to_string(i)));
    // Gives n11 a row below it. Without one, the check that the next row is out of sight would get
    // a null item and pass whatever the list showed.
    fs::create_directory(deep / "leaf");
    StartApp();
    QListWidget* list = FFileInfo->DirectoryListBox1;
    EXPECT_EQ(TopRow(list), 0);
    EXPECT_TRUE(InSight(list, list->currentItem()));

    // The last subdirectory, scrolled to and opened with Enter.
    list->setFocus();
    list->setCurrentRow(list->count() - 1);
    // Makes sure the list really was scrolled; otherwise finding row 0 on top after Enter would
    // prove nothing.
    ASSERT_GT(TopRow(list), 0);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(list->currentItem()->text(), QStringLiteral("d39"));
    EXPECT_EQ(TopRow(list), 0);
    EXPECT_TRUE(InSight(list, list->currentItem()));

    // Down a chain longer than the list is high: the directory's entry is the
    // last row shown, with as many ancestors above it as fit.
    const auto expectDeepView = [&list] {
        // The lambda holds list by reference, so after the restart it looks at the list assigned
        // by then.
        ASSERT_EQ(list->currentItem()->text(), QStringLiteral("n11"));
        EXPECT_GT(TopRow(list), 0);
        // The top row must be whole as well, not cut off at the upper edge.
        EXPECT_TRUE(InSight(list, list->item(TopRow(list))));
        EXPECT_TRUE(InSight(list, list->currentItem()));
        EXPECT_FALSE(InSight(list, list->item(list->currentRow() + 1)));
    };
    for (int i = 0; i < 12; ++i) {
        // The row after the current one is its first subdirectory, here the only one. Twelve
        // rounds lead from d39 through n0 to n11.
        list->setCurrentRow(list->currentRow() + 1);
        QTest::keyClick(list, Qt::Key_Return);
    }
    expectDeepView();

    // A start there builds the list before it is shown, with the same view.
    StopApp();
    // Enter has stored nothing, so this start goes by the current directory, which is still n11.
    StartApp();
    // Fetched again, as the old pointer belongs to the window that was closed.
    list = FFileInfo->DirectoryListBox1;
    expectDeepView();
}

TEST_F(StartupTest, SubdirectoriesAreListedSortedBelowTheDirectory)
{
    // Created out of order and in mixed case, so the sorted rows cannot simply follow the order of
    // creation.
    for (const char* name : {"beta", "Alpha", "gamma"}) fs::create_directory(Work() / name);
    StartApp();
    const QListWidget* list = FFileInfo->DirectoryListBox1;
    const int current = list->currentRow();
    // Rows 0 to current are the ancestors and the directory itself, then come three
    // subdirectories. With current at 2, the subdirectories are rows 3 to 5 and the count is 6.
    ASSERT_EQ(list->count(), current + 4);
    EXPECT_EQ(list->item(current + 1)->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(list->item(current + 2)->text(), QStringLiteral("beta"));
    EXPECT_EQ(list->item(current + 3)->text(), QStringLiteral("gamma"));
}

TEST_F(StartupTest, DoubleClickStoresTheDirectoryAndTheNextStartShowsIt)
{
    fs::create_directories(Work() / "sub" / "inner");
    const fs::path work = fs::current_path();
    StartApp();

    DoubleClickDirectory(QStringLiteral("sub"));
    ASSERT_TRUE(WaitUntil([&] { return fs::current_path() == work / "sub"; }));
    EXPECT_EQ(StoredDir(), Native(work / "sub"));
    EXPECT_EQ(FFileInfo->DirectoryListBox1->Directory(), QString::fromStdString((work / "sub").string()));
    EXPECT_NE(DirectoryItem(QStringLiteral("inner")), nullptr);

    StopApp();
    // Back to the parent before the restart, so that only the stored setting can lead the second
    // start to "sub".
    fs::current_path(work);
    StartApp();
    EXPECT_EQ(FFileInfo->DirectoryListBox1->Directory(), QString::fromStdString((work / "sub").string()));
    EXPECT_EQ(fs::current_path(), work / "sub");

    // The entry of the parent stores the parent.
    DoubleClickDirectory(QString::fromStdString(work.filename().string()));
    ASSERT_TRUE(WaitUntil([&] { return fs::current_path() == work; }));
    EXPECT_EQ(StoredDir(), Native(work));
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
}

TEST_F(StartupTest, EnterOpensAnEntryWithoutStoringIt)
{
    fs::create_directory(Work() / "sub");
    const fs::path work = fs::current_path();
    StartApp();
    QListWidget* list = FFileInfo->DirectoryListBox1;
    list->setFocus();
    list->setCurrentItem(DirectoryItem(QStringLiteral("sub")));
    QTest::keyClick(list, Qt::Key_Return);
    // Checked without waiting, because keyClick() delivers the key before it returns.
    EXPECT_EQ(fs::current_path(), work / "sub");
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("sub"));
    // This is where Enter differs from a double click: it changes the current directory but leaves
    // the setting alone.
    EXPECT_TRUE(StoredDir().isEmpty());
}

TEST_F(StartupTest, ChoosingAVolumeMovesToItsRootWithoutStoringIt)
{
    StartApp();
    QComboBox* drives = FFileInfo->DriveComboBox1;
    const QString volumeRoot = QStorageInfo(QString::fromStdString(fs::current_path().string())).rootPath();
    // The entries carry their root path as data. findData() gives -1 if no entry matches, which
    // the next check rules out before the index is used.
    const int volume = drives->findData(volumeRoot);
    ASSERT_GE(volume, 0);
    // The volume is already the current one, so picking it again changes no index. The move to the
    // root has to follow from the choice itself.
    EXPECT_EQ(drives->currentIndex(), volume);
    // Choose the volume with the keyboard: open the box, go to it, Enter.
    drives->setFocus();
    drives->showPopup();
    QAbstractItemView* popup = drives->view();
    popup->setCurrentIndex(popup->model()->index(volume, 0));
    QTest::keyClick(popup, Qt::Key_Return);
    const fs::path rootPath = korvale::app::QStringToPath(volumeRoot);
    // equivalent() asks whether both paths name the same directory, however they are spelt.
    EXPECT_TRUE(WaitUntil([&] { return fs::equivalent(fs::current_path(), rootPath); }));
    EXPECT_EQ(QDir(FFileInfo->DirectoryListBox1->Directory()), QDir(volumeRoot));
    EXPECT_TRUE(StoredDir().isEmpty());
}

TEST_F(StartupTest, DeletedStoredDirectoryIsReportedAndStartUpGoesOn)
{
    const fs::path gone = Work() / "gone";
    fs::create_directory(gone);
    StoreDir(Native(gone));
    // Removed after its path was stored, so the setting names a directory that no longer exists
    // when the program starts.
    fs::remove(gone);
    WriteSheet(Work() / "a.mem");

    StartApp();
    // Exactly one message, and a fatal check, because the lines below index the first box.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_TRUE(m_boxes.Boxes()[0].Text.contains(QStringLiteral("開けません")));
    EXPECT_TRUE(m_boxes.Boxes()[0].Text.contains(Native(gone)));
    EXPECT_EQ(FFileInfo->DirectoryListBox1->Directory(), QString::fromStdString(fs::current_path().string()));
    // Canonical paths on both sides, so a symbolic link on the way to the work directory makes no
    // difference.
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(Work()));
    ASSERT_NE(FPlot, nullptr);

    // Loading still works.
    Search();
    // The sheet written above is the only one in the directory, so it is entry 0 of the search,
    // and its block goes to slot 0.
    LoadEntry(0);
    EXPECT_EQ(FFileInfo->PageControlBox->count(), 1);
    EXPECT_EQ(FFileInfo->Store().ConvertedCounts[0], 4 * 200);
}

TEST_F(StartupTest, AboutBoxFromTheMainContextMenu)
{
    StartApp();
    QWidget* bar = FFileInfo->StatusBar1;
    RightClick(bar, bar->rect().center());
    QMenu* menu = FFileInfo->PopupMenuMain;
    // The menu has to be on screen before actionGeometry() is asked where to click.
    ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(FFileInfo->N2).center());
    // The box is recorded some time after the click, and Boxes()[0] may be read only once it is
    // there.
    ASSERT_TRUE(WaitUntil([this] { return !m_boxes.Boxes().empty(); }));
    const auto& box = m_boxes.Boxes()[0];
    EXPECT_EQ(box.Caption, QStringLiteral("Orlavan"));
    EXPECT_EQ(box.Text, QStringLiteral("Author:Ren Aoyagi\n\tVersion 1.00"));
}

}  // namespace
}  // namespace korvale::test
