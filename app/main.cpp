// korvale: the elevation mesh viewer. --help and --version are answered before
// Qt starts, without a display; the GL format must be the default before the
// application object exists; numbers never follow the user's locale; a file
// size limit fails an export instead of ending the program; Ctrl-C or a
// SIGTERM ends it at once, without the scratch files of an export.
#include <clocale>

#include <QApplication>
#include <QSurfaceFormat>

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "app/platform/RunGuarded.h"
#include "base/OutputFile.h"
#include "base/Stop.h"
#include "plot/GLFormat.h"

int main(int argc, char** argv)
{
    if (const auto status = korvale::app::AnswerInformationOption(argc, argv)) return *status;
    korvale::base::ReportFileSizeLimitAsError();
    korvale::base::HandleStopSignals(korvale::base::SignalAction::End);
    QSurfaceFormat::setDefaultFormat(korvale::plot::ViewerSurfaceFormat());
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setOrganizationName(QStringLiteral("Velbrant"));
    QApplication::setApplicationName(QStringLiteral("Korvale"));

    const auto error = korvale::app::CatchError([&] {
        korvale::app::CreateWindows();
        QApplication::exec();
    });
    if (error) korvale::app::ShowErrorBox(*error);
    korvale::app::DestroyWindows();
    return 0;
}
