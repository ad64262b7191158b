/*
 * Builds synthetic elevation sheets as bytes and drives the application's real windows through
 * simulated mouse input, so tests exercise the same paths as a user. The fixture gives each test a
 * working directory and settings location, starts the windows on request and puts the process
 * state back afterwards. Actions that finish later are awaited by running the event loop until a
 * signal or a state change shows up. Message boxes are recorded and accepted from a timer, which
 * keeps a modal box from stalling a test.
 */
#include "AppTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include "app/DirectoryList.h"
#include "app/FileInfo.h"
#include "app/Startup.h"
#include "base/Cp932.h"
#include "support/Accessibility.h"

namespace korvale::test {

namespace fs = std::filesystem;

namespace {
std::string Digits(int value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

// Fixed width of seven digits, degrees padded to three: {35, 40, 0} becomes "0354000".
std::string Angle(const std::array<int, 3>& dms)
{
    return Digits(dms[0], 3) + Digits(dms[1], 2) + Digits(dms[2], 2);
}
}  // namespace

// The header is laid out by byte position: 29 for the block, 4 x 7 digits of corners and a space
// (58), 20 for the region (78), blanks up to 142, then the row count. Each resize cuts a longer
// text as well as padding a shorter one, so later fields keep their place.
std::string MeshFileBytes(const SheetSpec& sheet)
{
    std::string header = sheet.Block;
    header.resize(29, ' ');
    header += Angle(sheet.LowerLeftLatitude) + Angle(sheet.LowerLeftLongitude) +
              Angle(sheet.UpperRightLatitude) + Angle(sheet.UpperRightLongitude) + " ";
    // Converted before the resize, since the 20 counts CP932 bytes and not characters.
    std::string region = korvale::base::Utf8ToCp932(sheet.RegionUtf8);
    region.resize(20, ' ');
    header += region;
    header.resize(142, ' ');
    char rows[8];
    std::snprintf(rows, sizeof rows, "%3d", sheet.RowCount);
    header += rows;

    std::string bytes = header + "\r\n";
    // A negative DataLines writes as many records as the header announces. Another value makes the
    // two disagree: with RowCount 200 and DataLines 3, only rows 199, 198 and 197 follow a header
    // that still says 200.
    const int lines = sheet.DataLines < 0 ? sheet.RowCount : sheet.DataLines;
    for (int record = 1; record <= lines; ++record) {
        const int row = sheet.RowCount - record;  // record 1 is the northernmost row
        std::string line = Digits(record, 9);
        for (int column = 0; column < 200; ++column) {
            char field[16];
            std::snprintf(field, sizeof field, "%5d", sheet.Height(row, column));
            line += field;
        }
        bytes += line + "\r\n";
    }
    return bytes;
}

void WriteSheet(const fs::path& path, const SheetSpec& sheet)
{
    WriteFileBytes(path, MeshFileBytes(sheet));
}

void RightClick(QWidget* widget, QPoint at)
{
    // Sent to the native window rather than the widget, so Qt dispatches the click as it does real
    // input; the point therefore has to be in window coordinates.
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, widget->mapTo(window, at));
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0. qWait runs the event loop between tests, which lets the awaited work proceed.
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QTest::qWait(5);
    }
    return true;
}

// Asks for both timer ticks and a paint: three ticks show that the event loop is turning, the
// paint that the widget still gets redrawn.
bool WindowAnswers(QWidget* widget)
{
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    struct PaintCount : QObject {
        int Paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) ++Paints;
            return false;
        }
    } paints;
    widget->installEventFilter(&paints);
    widget->update();
    const bool answered = WaitUntil([&] { return ticks >= 3 && paints.Paints > 0; });
    widget->removeEventFilter(&paints);
    return answered;
}

BoxCatcher::BoxCatcher()
{
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // A box not shown yet is left for a later tick.
            if (!box->isVisible()) return;
            m_boxes.push_back({box->windowTitle(), box->text(), ReadableTexts(QAccessible::queryAccessibleInterface(box))});
            box->accept();
        }
    });
    m_timer.start();
}

QString BoxCatcher::Texts() const
{
    QStringList texts;
    for (const Box& box : m_boxes) texts << box.Caption + QStringLiteral(": ") + box.Text;
    return texts.join(QLatin1Char('\n'));
}

void AppTest::SetUp()
{
    KORVALE_REQUIRE_DISPLAY();
    // Each test gets a settings store of its own: CTest runs the tests of
    // this suite in parallel, and one process runs them one after another.
    // It lies outside the working directory, which searches walk.
    m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config.Path().string()));
    QSettings(QStringLiteral("Velbrant"), QStringLiteral("Korvale")).clear();

    m_oldDir = fs::current_path();
    fs::current_path(fs::canonical(m_work.Path()));
}

// The windows go first, while the test's directory and settings location are still in force.
void AppTest::TearDown()
{
    StopApp();
    if (!m_oldDir.empty()) fs::current_path(m_oldDir);
    if (m_hadConfigHome)
        qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

void AppTest::StartApp()
{
    korvale::app::CreateWindows();
    // Where the program finds the GIS module: beside itself in the build tree.
    FFileInfo->SetGisDirectory(BinDir());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FFileInfo, korvale::test::GuiWaitMs));
}

void AppTest::StopApp()
{
    if (FFileInfo) korvale::app::DestroyWindows();
}

void AppTest::Search()
{
    bool finished = false;
    // Connected before the click, so a search that ends at once is not missed. The lambda refers
    // to a local, hence the disconnect before returning.
    const auto connection = QObject::connect(FFileInfo, &TFFileInfo::SearchFinished,
                                             [&finished] { finished = true; });
    QTest::mouseClick(FFileInfo->BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return finished; }));
    QObject::disconnect(connection);
}

std::vector<std::string> AppTest::Catalogue() const
{
    std::vector<std::string> rows;
    const QTreeWidget* list = FFileInfo->ListViewFI;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows.push_back((item->text(0) + "|" + item->text(1) + "|" + item->text(2) + "|" +
                        item->text(3))
                           .toStdString());
    }
    return rows;
}

void AppTest::DoubleClickEntry(int row)
{
    QTreeWidget* list = FFileInfo->ListViewFI;
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    list->scrollToItem(item);
    // The visible part of the row: the wide columns reach past the viewport.
    const QPoint at = list->visualItemRect(item).intersected(list->viewport()->rect()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

void AppTest::EnterDirectory(const QString& name)
{
    // Resolved before the clicks, because the double click changes the current directory the name
    // is relative to.
    const std::filesystem::path inside = std::filesystem::canonical(std::filesystem::current_path() / name.toStdString());
    QListWidget* dirs = FFileInfo->DirectoryListBox1;
    const auto found = dirs->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    const QPoint at = dirs->visualItemRect(found[0]).center();
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::current_path() == inside; }));
}

void AppTest::LoadEntry(int row)
{
    // Collects every tab that ends, since the slot to wait for is known only after the double
    // click and another load may end meanwhile. The signal's bool is ignored: a failed load counts
    // as ended too.
    std::vector<int> ended;
    const auto connection = QObject::connect(FFileInfo, &TFFileInfo::LoadFinished,
                                             [&ended](int tab, bool) { ended.push_back(tab); });
    DoubleClickEntry(row);
    const int slot = FFileInfo->NewestSlot();
    EXPECT_TRUE(WaitUntil([&] { return std::find(ended.begin(), ended.end(), slot) != ended.end(); }))
        << "load of entry " << row;
    QObject::disconnect(connection);
}

// The leading slash makes the whole file name match: "a.mem" does not find "/ba.mem". The first
// match wins.
int AppTest::RowOf(const std::string& name) const
{
    const QTreeWidget* list = FFileInfo->ListViewFI;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(3).toStdString().ends_with("/" + name)) return i;
    ADD_FAILURE() << name << " is not in the catalogue";
    return -1;
}

}  // namespace korvale::test
