// Test main of the GUI suites: the GL format the viewer asks for is set before
// the application object exists (selection mode needs a compatibility
// context), then a real QApplication runs on the display. Without a display
// the tests skip, unless CI is set, where that is a failure.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "plot/GLFormat.h"

namespace korvale::test {
extern bool g_haveDisplay;
}

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);

    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool haveDisplay = (display && *display) || (wayland && *wayland) || (platform && *platform);
    const char* ci = std::getenv("CI");
    if (!haveDisplay && ci && *ci) {
        std::fprintf(stderr, "GUI tests need a display under CI (start Xvfb)\n");
        return 1;
    }

    std::unique_ptr<QApplication> app;
    if (haveDisplay) {
        QSurfaceFormat::setDefaultFormat(korvale::plot::ViewerSurfaceFormat());
        app = std::make_unique<QApplication>(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        std::setlocale(LC_ALL, "");  // keep testing under the user's locale
        korvale::test::g_haveDisplay = true;
        // Tests hold workers at known places (app/WorkHold.h); on a machine
        // of one or two cores the held ones would take every thread of the
        // pool, and the work a test then waits for would never start.
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->setMaxThreadCount(std::max(pool->maxThreadCount(), 4));
    }
    return RUN_ALL_TESTS();
}
