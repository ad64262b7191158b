// The listing of one tab as a model over the block's points: the info lines,
// then one line per converted point, each formatted when the view asks for it,
// so a block of 199,800 points costs no stored strings.
#pragma once

#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QString>

#include "block/MeshStore.h"

namespace korvale::app {

class ListingModel : public QAbstractListModel {
    Q_OBJECT
public:
    ListingModel(const korvale::block::MeshStore& store, int slot, QObject* parent);

    /// Shows the info lines written so far (CP932 bytes); call before any point.
    void SetInfoLines(const std::vector<std::string>& lines);
    /// Shows the first pointCount points of the slot.
    void ShowPoints(int pointCount);

    const std::vector<std::string>& InfoLines() const { return m_infoLines; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    /// The text of line `row`, as the tab shows it.
    QString Line(int row) const;

private:
    const korvale::block::MeshStore& m_store;
    int m_slot;
    std::vector<std::string> m_infoLines;
    std::vector<QString> m_infoTexts;
    int m_points = 0;
};

}  // namespace korvale::app
