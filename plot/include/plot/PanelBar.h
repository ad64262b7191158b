// A status bar of numbered text panels, as the plot window's four bars use
// them: label panels flat, value panels sunken. Each panel asks for its own
// width, but a panel is never narrower than its text while the bar has room
// (panels with room to spare give it up first); where the bar is too narrow
// for every text, numbers show fewer digits and texts drop their last words
// for an ellipsis. A label is never shortened.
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
    /// What a panel holds, and so how it may shorten.
    enum class Content { Label, Number, Text };

    /// One panel: its initial text, width in pixels (0: spans the rest of the
    /// bar), bevel, text alignment and content.
    struct PanelLayout {
        QString Text;
        int Width = 0;
        Bevel Look = Bevel::Sunken;
        Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
        Content Kind = Content::Label;
    };

    /// Bar height in pixels.
    static constexpr int BarHeight = 19;

    /// The bar and its panels. accessibleName names the bar and its spanning
    /// text panels; a label is named by its text, a number by the label
    /// before it. What a panel shows is its accessible value, description and
    /// text, and SetPanelText tells assistive technology of each change.
    PanelBar(const std::vector<PanelLayout>& panels, const QString& accessibleName, QWidget* parent = nullptr);

    /// Panel i, numbered from 0 in the order given; nullptr outside the range.
    QLabel* Panel(int index) const;
    /// The text of panel i; empty outside the range.
    QString PanelText(int index) const;
    /// Sets the text of panel i; nothing outside the range.
    void SetPanelText(int index, const QString& text);
    int PanelCount() const { return static_cast<int>(m_panels.size()); }
    /// What panel i shows at its present width: its text, or the text
    /// shortened to fit; empty outside the range.
    QString ShownText(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void LayOutPanels();

    std::vector<QLabel*> m_panels;
};

}  // namespace korvale::plot
