// Ctrl+S in the 3D window: the view's picture saved as NAME.png of the chosen
// block's file (scene.png with no block chosen) into the working directory,
// with the exports' message, the pixels as the view shows them.
#include <QDir>
#include <QImage>
#include <QOpenGLWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "app/FileInfo.h"
#include "plot/GLPlot.h"
#include "tests/app/AppTestSupport.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;

class PictureTest : public AppTest {
protected:
    // Ctrl+S in the 3D window, then the message box it shows.
    void SavePicture()
    {
        const std::size_t before = m_boxes.Boxes().size();
        QTest::keyClick(FPlot->View(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return m_boxes.Boxes().size() > before; }));
    }
};

TEST_F(PictureTest, CtrlSSavesTheViewAsThePngOfTheChosenBlock)
{
    SheetSpec first;
    first.RowCount = 30;
    first.Height = [](int row, int column) { return (row * 53 + column * 29) % 4000 - 300; };
    WriteSheet(Work() / "B.MEM", first);
    SheetSpec second = first;
    second.Block = "533946";
    second.LowerLeftLongitude = {139, 52, 30};
    second.UpperRightLongitude = {140, 0, 0};
    WriteSheet(Work() / "c.mem", second);
    StartApp();
    Search();
    LoadEntry(0);
    LoadEntry(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPlot, korvale::test::GuiWaitMs));
    const QString shown = QDir::toNativeSeparators(QString::fromStdString(fs::current_path().string())) +
                          QDir::separator();

    // After a load no block is chosen: the whole scene's picture.
    ASSERT_EQ(FFileInfo->Store().SelectedTab, -1);
    SavePicture();
    EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Message"));
    EXPECT_EQ(m_boxes.Boxes().back().Text, QStringLiteral("[") + shown + QStringLiteral("scene.png]に保存しました"));
    const QImage view = FPlot->View()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const QImage scene(QString::fromStdString((fs::current_path() / "scene.png").string()));
    ASSERT_FALSE(scene.isNull());
    EXPECT_EQ(scene.size(), FPlot->View()->size() * FPlot->View()->devicePixelRatioF());
    EXPECT_EQ(scene.convertToFormat(QImage::Format_RGB32), view);

    // Choosing the first tab raises its block; the picture is named after its file.
    QTabBar* bar = FFileInfo->PageControlBox->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    ASSERT_EQ(FFileInfo->Store().SelectedTab, 0);
    SavePicture();
    EXPECT_EQ(m_boxes.Boxes().back().Text, QStringLiteral("[") + shown + QStringLiteral("b.png]に保存しました"));
    const QImage chosen(QString::fromStdString((fs::current_path() / "b.png").string()));
    EXPECT_EQ(chosen.convertToFormat(QImage::Format_RGB32),
              FPlot->View()->grabFramebuffer().convertToFormat(QImage::Format_RGB32));
    EXPECT_NE(chosen.convertToFormat(QImage::Format_RGB32), view);  // the raised block shows
    EXPECT_EQ(m_boxes.Boxes().size(), 2u) << m_boxes.Texts().toStdString();
}

TEST_F(PictureTest, APictureThatCannotBeWrittenIsReported)
{
    WriteSheet(Work() / "d.mem");
    StartApp();
    Search();
    LoadEntry(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPlot, korvale::test::GuiWaitMs));
    fs::create_directory(fs::current_path() / "scene.png");  // nothing can replace a directory
    SavePicture();
    EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Korvale"));
    EXPECT_TRUE(fs::is_directory(fs::current_path() / "scene.png"));
    EXPECT_TRUE(fs::is_empty(fs::current_path() / "scene.png"));
}

// The picture follows the exports' rules: it never replaces the file of a
// tab, and a deleted working directory is named as such (it replaced a tab's
// c.mem.png and said "filesystem error: cannot get current path").
TEST_F(PictureTest, APictureNeverReplacesTheFileOfATab)
{
    const fs::path w = fs::current_path();
    WriteSheet(w / "c.mem.png");
    WriteSheet(w / "d.mem");
    const std::string before = ReadFileBytes(w / "c.mem.png");
    StartApp();
    Search();
    LoadEntry(0);
    LoadEntry(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPlot, korvale::test::GuiWaitMs));
    QTabBar* bar = FFileInfo->PageControlBox->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    ASSERT_EQ(FFileInfo->Store().SelectedTab, 0);
    SavePicture();
    EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Korvale"));
    EXPECT_EQ(m_boxes.Boxes().back().Text, QString::fromStdString((w / "c.mem.png").string()) +
                                               QStringLiteral(": 読み込んだファイルなので上書きしません"));
    EXPECT_TRUE(ReadFileBytes(w / "c.mem.png") == before);  // the sheet, not a picture
}

TEST_F(PictureTest, APictureInADeletedWorkingDirectoryNamesItAsSuch)
{
    WriteSheet(Work() / "d.mem");
    fs::create_directory(Work() / "out");
    StartApp();
    Search();
    LoadEntry(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPlot, korvale::test::GuiWaitMs));
    EnterDirectory(QStringLiteral("out"));
    const fs::path out = fs::current_path();
    fs::remove(out);
    SavePicture();
    EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Korvale"));
    EXPECT_EQ(m_boxes.Boxes().back().Text.toStdString(),
              (out / "scene.png").string() + ": 保存先のディレクトリがありません（削除された可能性があります）");
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace korvale::test
