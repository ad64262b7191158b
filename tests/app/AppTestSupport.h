// What the main-window tests share: mesh files written to order, the two real
// windows started and stopped around each test with the settings store
// cleared, a catcher that records and closes every message box, and waits
// that run the event loop.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

class QTreeWidgetItem;
class QWidget;
class QPoint;

namespace korvale::test {

/// A mesh file: header fields and data lines. Angles are degree, minute and
/// second fields as written. Rows are counted from the south.
struct SheetSpec {
    std::string Block = "533945";
    std::array<int, 3> LowerLeftLatitude{35, 40, 0};
    std::array<int, 3> LowerLeftLongitude{139, 45, 0};
    std::array<int, 3> UpperRightLatitude{35, 45, 0};
    std::array<int, 3> UpperRightLongitude{139, 52, 30};
    std::string RegionUtf8 = "テスト地区";  // written as CP932, padded to 20 bytes with blanks
    int RowCount = 4;
    int DataLines = -1;  // data lines written; -1: RowCount
    std::function<int(int row, int column)> Height = [](int row, int column) {
        return 100 * row + column;
    };
};

std::string MeshFileBytes(const SheetSpec& sheet);
void WriteSheet(const std::filesystem::path& path, const SheetSpec& sheet = {});

/// A right click at a widget's point, through its window as the window system
/// delivers it (so the context menu event follows).
void RightClick(QWidget* widget, QPoint at);

/// Runs the event loop until done() holds; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = GuiWaitMs);

/// Whether the windows answer: the event loop turns (a timer ticks three
/// times) and widget repaints when asked to. For a test that holds long work
/// at a known place (app/WorkHold.h): the work must not keep the window from
/// answering, however long it takes.
bool WindowAnswers(QWidget* widget);

/// Records and closes every modal message box that comes up while it lives,
/// nested ones included.
class BoxCatcher {
public:
    struct Box {
        QString Caption;
        QString Text;
        QStringList Readable;  // what assistive technology can read of it
    };
    BoxCatcher();
    const std::vector<Box>& Boxes() const { return m_boxes; }
    QString Texts() const;  // every text, one per line, for failure messages

private:
    QTimer m_timer;
    std::vector<Box> m_boxes;
};

/// Each test runs in a fresh working directory with a settings store of its
/// own (XDG_CONFIG_HOME a fresh directory beside it, put back afterwards).
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Creates both windows and waits for the main window to show.
    void StartApp();
    /// Destroys both windows.
    void StopApp();

    /// Clicks Search and waits for the search to end.
    void Search();
    /// The catalogue's rows as "number|block|region|path" (path as shown).
    std::vector<std::string> Catalogue() const;
    /// Double-clicks catalogue row `row` with the mouse.
    void DoubleClickEntry(int row);
    /// Double-clicks entry `row` and waits for its load to end.
    void LoadEntry(int row);
    /// The catalogue row of the file (or zip entry) named name.
    int RowOf(const std::string& name) const;
    /// Double-clicks the directory list's entry `name` (a subdirectory of
    /// the working directory) and waits until it is the working directory.
    void EnterDirectory(const QString& name);

    const std::filesystem::path& Work() const { return m_work.Path(); }

    BoxCatcher m_boxes;

private:
    TempDir m_work;
    TempDir m_config;
    std::filesystem::path m_oldDir;
    QByteArray m_oldConfigHome;
    bool m_hadConfigHome = false;
};

}  // namespace korvale::test
