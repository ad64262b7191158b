// A status bar of numbered text panels, as the plot window's bars use them:
// label panels flat, value panels sunken. Each panel asks for its own width,
// but a panel is never narrower than its text while the bar has room (panels
// with room to spare give it up first); where the bar is too narrow for
// every text, numbers show fewer digits and a text wraps onto more lines,
// the bar growing to hold them. Nothing ends in an ellipsis, and a label is
// never shortened.
#pragma once

#include <QLabel>
#include <QRect>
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
    /// bar), bevel, text alignment and content; and the longest text it is
    /// expected to show, which it keeps room for from the start (so that the
    /// bar does not change its rows as the text comes and goes).
    struct PanelLayout {
        QString Text;
        int Width = 0;
        Bevel Look = Bevel::Sunken;
        Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
        Content Kind = Content::Label;
        QString Reserve;
    };

    /// The height of a bar of one line, pixels; a bar whose text wraps is a
    /// line higher for each line more.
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
    /// What panel i shows at its present width: its text (wrapped onto more
    /// lines where it must), or a value shortened to fit; empty outside the
    /// range.
    QString ShownText(int index) const;
    /// The height the bar takes at a width: the lines of its texts (and of
    /// what they keep room for) at that width.
    int HeightForWidth(int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Layout {
        std::vector<QRect> Places;
        int Lines = 1;
        int Height = 0;
    };
    Layout LayoutFor(int width) const;
    void LayOutPanels();

    std::vector<QLabel*> m_panels;
    // The lines the bar has needed at the present width: it does not shrink
    // while the width stays, so that the view does not jump as texts change.
    int m_linesWidth = -1;
    int m_lines = 1;
};

}  // namespace korvale::plot
