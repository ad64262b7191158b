// korvale-shot DIR OUT.png VIEWS.png: opens the viewer on DIR, searches it,
// loads every catalogue entry with a double click, waits for the loads, frames
// them all and saves two pictures: both windows side by side (OUT.png), and
// the 3D view as points beside the same view as a shaded surface (VIEWS.png).
// Used by scripts/screenshot.sh.
#include <clocale>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPushButton>
#include <QSurfaceFormat>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "app/FileInfo.h"
#include "app/Startup.h"
#include "plot/GLFormat.h"
#include "plot/GLPlot.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QTest::qWait(20);
    }
    return true;
}

// The window's frame as it shows on screen: its own grab, or the GL area's
// framebuffer pasted into it where the grab cannot read GL output.
QImage Picture(QWidget* window)
{
    QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (window == FPlot) {
        QOpenGLWidget* view = FPlot->View();
        QPainter painter(&image);
        painter.drawImage(view->mapTo(window, QPoint(0, 0)), view->grabFramebuffer());
    }
    return image;
}

QImage SideBySide(const QImage& left, const QImage& right)
{
    QImage both(left.width() + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width(), 0, right);
    painter.end();
    return both;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: korvale-shot DIR OUT.png VIEWS.png\n");
        return 2;
    }
    // The user's remembered directory must not move the viewer off DIR.
    QTemporaryDir config;
    if (!config.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    QSurfaceFormat::setDefaultFormat(korvale::plot::ViewerSurfaceFormat());
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString out = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[2]));
    const QString views = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[3]));
    if (!QDir::setCurrent(dir)) {
        std::fprintf(stderr, "korvale-shot: cannot enter %s\n", argv[1]);
        return 1;
    }

    korvale::app::CreateWindows();
    FFileInfo->move(0, 0);
    if (!QTest::qWaitForWindowExposed(FFileInfo)) return 1;
    QTest::qWait(100);

    QTest::mouseClick(FFileInfo->BitBtn1, Qt::LeftButton);
    if (!WaitFor([] { return !FFileInfo->SearchRunning(); }, 20000)) return 1;

    QTreeWidget* list = FFileInfo->ListViewFI;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QRect rect = list->visualItemRect(list->topLevelItem(i)).intersected(list->viewport()->rect());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::qWait(50);
    }
    if (!WaitFor([] { return FFileInfo->LoadsRunning() == 0; }, 60000)) return 1;

    // The plot window as wide as beside the main window on a screen of 1600
    // pixels, whatever this screen is; Home frames every sheet, E twice
    // stretches the heights five times (the sample sheets lie low), and a
    // turn to the left and a lower eye let the relief show.
    QOpenGLWidget* view = FPlot->View();
    FPlot->resize(913, FPlot->height());
    QTest::qWait(200);
    const auto key = [view](Qt::Key k, int times = 1) {
        for (int i = 0; i < times; ++i) QTest::keyClick(view, k);
    };
    key(Qt::Key_Home);
    key(Qt::Key_E, 2);
    key(Qt::Key_Left, 3);
    key(Qt::Key_Up, 2);
    key(Qt::Key_PageUp, 2);
    QTest::mouseMove(view, QPoint(2, 2));
    FPlot->Redraw();
    QTest::qWait(500);

    const QImage left = Picture(FFileInfo);
    const QImage points = Picture(FPlot);
    key(Qt::Key_S);
    QTest::qWait(500);
    const QImage surface = Picture(FPlot);
    // Quality 0: PNG's strongest compression, for the pictures kept in the tree.
    if (!SideBySide(left, points).save(out, "PNG", 0) || !SideBySide(points, surface).save(views, "PNG", 0)) {
        std::fprintf(stderr, "korvale-shot: cannot write %s or %s\n", qPrintable(out), qPrintable(views));
        return 1;
    }
    std::printf("%s, %s: %d entries, %d tabs\n", qPrintable(out), qPrintable(views), list->topLevelItemCount(),
                FFileInfo->PageControlBox->count());
    korvale::app::DestroyWindows();
    return 0;
}
