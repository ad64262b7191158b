// A status bar of numbered text panels of fixed widths, as the plot window's
// four bars use them: label panels flat, value panels sunken.
#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QString>

#include <vector>

namespace korvale::plot {

class PanelBar : public QStatusBar {
    Q_OBJECT
public:
    /// How a panel is drawn.
    enum class Bevel { Flat, Sunken };

    /// One panel: its initial text, width in pixels (0: spans the rest of the
    /// bar), bevel and text alignment.
    struct PanelSpec {
        QString Text;
        int Width = 0;
        Bevel Look = Bevel::Sunken;
        Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
    };

    /// Bar height in pixels.
    static constexpr int BarHeight = 19;

    explicit PanelBar(const std::vector<PanelSpec>& panels, QWidget* parent = nullptr);

    /// Panel i, numbered from 0 in the order given; nullptr outside the range.
    QLabel* Panel(int index) const;
    /// The text of panel i; empty outside the range.
    QString PanelText(int index) const;
    /// Sets the text of panel i; nothing outside the range.
    void SetPanelText(int index, const QString& text);
    int PanelCount() const { return static_cast<int>(m_panels.size()); }

private:
    std::vector<QLabel*> m_panels;
};

}  // namespace korvale::plot
