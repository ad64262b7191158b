/*
 * Converts CP932 bytes to QString by way of UTF-8, and paths to QString and back through wide
 * strings on Windows or Qt's file name encoding elsewhere.
 */
#include "app/platform/Text.h"

#include <QDir>
#include <QFile>

#include "base/Cp932.h"

namespace korvale::app {

QString Cp932ToQString(std::string_view bytes)
{
    const std::string utf8 = korvale::base::Cp932ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString PathToQString(const std::filesystem::path& path)
{
#ifdef _WIN32
    return QDir::toNativeSeparators(QString::fromStdWString(path.native()));
#else
    // The counterpart of encodeName in QStringToPath, so both directions use one encoding.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

std::filesystem::path QStringToPath(const QString& text)
{
#ifdef _WIN32
    return std::filesystem::path(QDir::toNativeSeparators(text).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

}  // namespace korvale::app
