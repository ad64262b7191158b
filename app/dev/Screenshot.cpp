// korvale-shot DIR OUT.png VIEWS.png: opens the viewer on DIR, searches it,
// loads every catalogue entry with a double click, waits for the loads, frames
// them all and saves two pictures: both windows side by side (OUT.png), and
// the 3D view as points beside the same view as a shaded surface (VIEWS.png).
// korvale-shot --scene DIR PROFILE.png CS.png: the same loads (a sheet and
// tiles of one place), looked at straight down near the newest block; a
// profile drawn with P and two clicks, the 3D window beside the profile
// window (PROFILE.png), then the surface draped with CS立体図 (CS.png).
// Used by scripts/screenshot.sh.
#include <clocale>
#include <cstdio>
#include <string_view>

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
#include "plot/ProfileWindow.h"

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

// The scene pictures, once every entry is loaded.
int SceneShots(const QString& profileOut, const QString& csOut)
{
    QOpenGLWidget* view = FPlot->View();
    FPlot->resize(913, FPlot->height());
    QTest::qWait(200);
    const auto key = [view](Qt::Key k, int times = 1) {
        for (int i = 0; i < times; ++i) QTest::keyClick(view, k);
    };
    key(Qt::Key_T);
    while (FPlot->Camera().Radius > 220.0) key(Qt::Key_PageUp);
    key(Qt::Key_E, 2);
    FPlot->Redraw();
    QTest::qWait(300);
    const QPoint center(view->width() / 2, view->height() / 2);
    key(Qt::Key_P);
    for (const QPoint at : {center + QPoint(-260, 120), center + QPoint(250, -110)}) {
        QTest::mouseMove(view, at);
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
        QTest::qWait(100);
    }
    korvale::plot::ProfileWindow* profile = nullptr;
    if (!WaitFor([&] { return (profile = FPlot->findChild<korvale::plot::ProfileWindow*>()) && profile->isVisible(); },
                 5000)) {
        std::fprintf(stderr, "korvale-shot: no profile\n");
        return 1;
    }
    profile->move(FPlot->geometry().right() + 10, FPlot->y());
    QTest::mouseMove(view, center);
    FPlot->Redraw();
    QTest::qWait(500);
    const QImage withProfile = SideBySide(Picture(FPlot), Picture(profile));
    profile->hide();
    FPlot->SetProfileLine({});
    key(Qt::Key_R, 2);  // CS立体図
    key(Qt::Key_S);
    QTest::qWait(3000);  // the drapes are made on workers
    FPlot->Redraw();
    QTest::qWait(500);
    if (!withProfile.save(profileOut, "PNG", 0) || !Picture(FPlot).save(csOut, "PNG", 0)) {
        std::fprintf(stderr, "korvale-shot: cannot write %s or %s\n", qPrintable(profileOut), qPrintable(csOut));
        return 1;
    }
    std::printf("%s, %s\n", qPrintable(profileOut), qPrintable(csOut));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool scene = argc == 5 && std::string_view(argv[1]) == "--scene";
    if (scene) {
        --argc;
        ++argv;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: korvale-shot DIR OUT.png VIEWS.png | korvale-shot --scene DIR PROFILE.png CS.png\n");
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
    if (scene) {
        const int status = SceneShots(out, views);
        korvale::app::DestroyWindows();
        return status;
    }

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
