#include "app/Startup.h"

#include <QTimer>

#include "app/FileInfo.h"
#include "app/ScreenFit.h"
#include "plot/GLPlot.h"

namespace korvale::app {

void CreateWindows()
{
    FFileInfo = new TFFileInfo;
    FFileInfo->show();
    FPlot = new korvale::plot::TFPlot;
    // Closing the main window ends the program even while the plot window shows.
    FPlot->setAttribute(Qt::WA_QuitOnClose, false);
    // Beside the main window, but never past the bottom of the screen.
    new ScreenKeeper(FPlot);
    FFileInfo->AcceptDropsOn(FPlot);
    QTimer::singleShot(0, FPlot, [] {
        if (FFileInfo) FPlot->PlaceBeside(FFileInfo->frameGeometry());
    });
    // The main window's frame may come later and change its outer geometry.
    QObject::connect(FFileInfo, &TFFileInfo::OuterSizeSet, FPlot, [] {
        if (!FPlot->isVisible()) FPlot->PlaceBeside(FFileInfo->frameGeometry());
    });
}

void DestroyWindows()
{
    delete FPlot;
    FPlot = nullptr;
    delete FFileInfo;
    FFileInfo = nullptr;
}

}  // namespace korvale::app
