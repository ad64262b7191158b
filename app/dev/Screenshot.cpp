// korvale-shot DIR OUT.png: opens the viewer on DIR, searches it, loads every
// catalogue entry with a double click, waits for the loads and saves one
// picture of both windows side by side. Used by scripts/screenshot.sh.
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvale-shot DIR OUT.png\n");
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
        const QRect rect = list->visualItemRect(list->topLevelItem(i));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::qWait(50);
    }
    if (!WaitFor([] { return FFileInfo->LoadsRunning() == 0; }, 60000)) return 1;

    // The camera looks at the newest sheet, the north-east one, from close
    // by: a right drag downwards zooms out, a middle drag up and to the left
    // moves the view's center to the middle of the four sheets.
    QOpenGLWidget* view = FPlot->View();
    const auto drag = [view](Qt::MouseButton button, QPoint from, QPoint step, int steps) {
        const auto send = [view, button](QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
            QMouseEvent event(type, pos, view->mapToGlobal(pos), button, held, Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        };
        send(QEvent::MouseButtonPress, from, button);
        for (int i = 0; i < steps; ++i) send(QEvent::MouseMove, from += step, button);
        send(QEvent::MouseButtonRelease, from, Qt::NoButton);
    };
    const QPoint middle(view->width() / 2, view->height() / 2);
    drag(Qt::RightButton, QPoint(middle.x(), 100), QPoint(0, 20), 18);
    drag(Qt::MiddleButton, middle, QPoint(-30, -30), 11);
    // A left drag to the left turns the view a little, so the relief shows.
    drag(Qt::LeftButton, middle, QPoint(-2, 0), 40);
    // Choosing a tab raises its block: the north-west sheet stands out.
    FFileInfo->PageControlBox->setCurrentIndex(2);
    QTest::mouseMove(view, QPoint(2, 2));
    FPlot->Redraw();
    QTest::qWait(500);

    const QImage left = Picture(FFileInfo);
    const QImage right = Picture(FPlot);
    QImage both(left.width() + right.width(), std::max(left.height(), right.height()),
                QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width(), 0, right);
    painter.end();
    if (!both.save(out)) {
        std::fprintf(stderr, "korvale-shot: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s: %d entries, %d tabs\n", qPrintable(out), list->topLevelItemCount(),
                FFileInfo->PageControlBox->count());
    korvale::app::DestroyWindows();
    return 0;
}
