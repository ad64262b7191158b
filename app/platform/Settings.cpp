/*
 * Both functions open a short-lived QSettings with the same organisation, application and key, so
 * a read finds what the last successful write stored.
 */
#include "app/platform/Settings.h"

#include <stdexcept>

#include <QSettings>

namespace korvale::app {

namespace {
constexpr const char* Organisation = "Velbrant";
constexpr const char* Application = "Korvale";
constexpr const char* DirKey = "CONFIG/DIR";
}  // namespace

QString ReadDirSetting()
{
    const QSettings settings(QString::fromLatin1(Organisation), QString::fromLatin1(Application));
    return settings.value(QString::fromLatin1(DirKey), QString()).toString();
}

void WriteDirSetting(const QString& dir)
{
    QSettings settings(QString::fromLatin1(Organisation), QString::fromLatin1(Application));
    settings.setValue(QString::fromLatin1(DirKey), dir);
    // setValue may only change the value in memory; sync writes it out now, so status can report a
    // failure before returning.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error((QStringLiteral("設定を保存できません: ") + settings.fileName()).toStdString());
}

}  // namespace korvale::app
