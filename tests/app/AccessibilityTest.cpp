// What assistive technology reads of the texts the two windows show, walked
// through QAccessible from each window down as a screen reader's bridge walks
// it: the counters and progress fields, the catalogue, the tab captions and a
// tab's notice and listing, the legend drawn in the 3D view and the boxes.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QOpenGLWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "app/FileInfo.h"
#include "app/ListingModel.h"
#include "plot/GLPlot.h"
#include "support/Accessibility.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;

using AccessibilityTest = AppTest;

QString Readable(const QWidget* widget) { return ReadableTexts(FindAccessible(widget)).join(QLatin1Char('\n')); }

// The tab's notice was named "注意" and gave a reader nothing more: what it
// says is its description now. Every other text is checked to be readable
// where it is shown.
TEST_F(AccessibilityTest, EveryTextTheWindowsShowCanBeRead)
{
    fs::copy_file(SourceDir() / "samples" / "533925.mem", Work() / "533925.mem");
    WriteSheet(Work() / "gone.mem");
    StartApp();
    Search();
    fs::remove(Work() / "gone.mem");
    LoadEntry(RowOf("533925.mem"));
    ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();

    // The notice: its name, and what it says.
    const QLabel* notice = FFileInfo->Notices[0];
    ASSERT_FALSE(notice->text().isEmpty());
    QAccessibleInterface* noticeAccessible = FindAccessible(notice);
    ASSERT_NE(noticeAccessible, nullptr);
    EXPECT_EQ(noticeAccessible->text(QAccessible::Name), QStringLiteral("注意"));
    EXPECT_EQ(noticeAccessible->text(QAccessible::Description), notice->text());

    // Each field and counter: its label's name and the text it holds.
    for (const QLineEdit* field : {FFileInfo->Edit2, FFileInfo->EditSerch, FFileInfo->EditProc, FFileInfo->EditCount}) {
        SCOPED_TRACE(field->objectName().toStdString());
        QAccessibleInterface* accessible = FindAccessible(field);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(accessible->text(QAccessible::Value), field->text());
    }
    EXPECT_EQ(FFileInfo->EditCount->text(), QStringLiteral("28000"));

    // The catalogue's entry, the tab's caption and the listing's first lines.
    const QTreeWidgetItem* entry = FFileInfo->ListViewFI->topLevelItem(0);
    const QString catalogue = Readable(FFileInfo->ListViewFI);
    for (int column : {korvale::app::ColumnNumber, korvale::app::ColumnBlock, korvale::app::ColumnRegion, korvale::app::ColumnPath})
        EXPECT_TRUE(catalogue.contains(entry->text(column))) << column;
    EXPECT_TRUE(Readable(FFileInfo->PageControlBox->tabBar()).contains(FFileInfo->PageControlBox->tabText(0)));
    QAccessibleInterface* listing = FindAccessible(FFileInfo->ListBoxes[0]);
    ASSERT_NE(listing, nullptr);
    const QString firstLines = ReadableTexts(listing->child(0)).join(QLatin1Char('\n')) +
                               ReadableTexts(listing->child(1)).join(QLatin1Char('\n'));
    EXPECT_TRUE(firstLines.contains(FFileInfo->Listing(0)->Line(0)) || firstLines.contains(FFileInfo->Listing(0)->Line(1)))
        << firstLines.toStdString();

    // The legend, the scale bar and the north arrow are drawn into the 3D
    // view: their lines are the view's description while they are shown (L
    // hides the legend).
    QOpenGLWidget* view = FPlot->View();
    QAccessibleInterface* viewAccessible = FindAccessible(view);
    ASSERT_NE(viewAccessible, nullptr);
    // The scale bar is measured as a frame is drawn.
    FPlot->Redraw();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return viewAccessible->text(QAccessible::Description).contains(QStringLiteral("縮尺 ")); },
        korvale::test::GuiWaitMs));
    const QString legend = viewAccessible->text(QAccessible::Description);
    EXPECT_TRUE(legend.startsWith(QStringLiteral("標高 (m)\n3800–4000\n"))) << legend.toStdString();
    EXPECT_TRUE(legend.contains(QStringLiteral("0–200\n海\n縮尺 "))) << legend.toStdString();
    EXPECT_TRUE(legend.endsWith(QStringLiteral("北向きの矢印"))) << legend.toStdString();
    QTest::keyClick(view, Qt::Key_E);
    EXPECT_TRUE(viewAccessible->text(QAccessible::Description).startsWith(QStringLiteral("標高 (m)\n高さ ×2\n")));
    QTest::keyClick(view, Qt::Key_L);
    EXPECT_TRUE(viewAccessible->text(QAccessible::Description).startsWith(QStringLiteral("縮尺 ")));

    // A box: what it says is there to read, besides its caption.
    LoadEntry(RowOf("gone.mem"));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    const BoxCatcher::Box& box = m_boxes.Boxes()[0];
    EXPECT_TRUE(box.Readable.contains(box.Caption)) << box.Readable.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(box.Readable.contains(box.Text)) << box.Readable.join(QLatin1Char('|')).toStdString();
}

}  // namespace
}  // namespace korvale::test
