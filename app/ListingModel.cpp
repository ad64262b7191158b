/*
 * Shows one store slot as a flat list, info lines first and then a row per point announced. Info
 * lines are kept here as converted text, while a point's line is built from the store whenever its
 * row is asked for, so points cost no stored strings.
 */
#include "app/ListingModel.h"

#include "app/platform/Text.h"
#include "block/Listing.h"

namespace korvale::app {

ListingModel::ListingModel(const korvale::block::MeshStore& store, int slot, QObject* parent)
    : QAbstractListModel(parent), m_store(store), m_slot(slot)
{
}

// Only lines past those already held are taken, so a changed earlier line is not picked up: with 3
// held and 5 given, rows 3 and 4 are added.
void ListingModel::SetInfoLines(const std::vector<std::string>& lines)
{
    const int before = static_cast<int>(m_infoLines.size());
    const int after = static_cast<int>(lines.size());
    if (after <= before) return;
    beginInsertRows(QModelIndex(), before, after - 1);
    for (int i = before; i < after; ++i) {
        m_infoLines.push_back(lines[static_cast<std::size_t>(i)]);
        m_infoTexts.push_back(Cp932ToQString(m_infoLines.back()));
    }
    endInsertRows();
}

void ListingModel::ShowPoints(int pointCount)
{
    if (pointCount <= m_points) return;
    // With 4 info lines and 10 points shown, a count of 25 inserts rows 14 to 28.
    const int first = static_cast<int>(m_infoLines.size()) + m_points;
    beginInsertRows(QModelIndex(), first, first + (pointCount - m_points) - 1);
    m_points = pointCount;
    endInsertRows();
}

int ListingModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_infoLines.size()) + m_points;
}

QString ListingModel::Line(int row) const
{
    const int infoCount = static_cast<int>(m_infoTexts.size());
    if (row < 0 || row >= infoCount + m_points) return QString();
    if (row < infoCount) return m_infoTexts[static_cast<std::size_t>(row)];
    // Point indices start after the info lines: with 4 of them, row 14 is point 10.
    const std::string line =
        korvale::block::ListingLineOfPoint(korvale::block::ViewOfSlot(m_store, m_slot), row - infoCount);
    return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
}

QVariant ListingModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return Line(index.row());
}

}  // namespace korvale::app
