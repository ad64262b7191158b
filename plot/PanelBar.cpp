#include "plot/PanelBar.h"

#include <QSize>
#include <QSizePolicy>

namespace korvale::plot {

namespace {

// A panel asks for its width but may shrink when the window is narrower than
// the bar's panels together, as status bar panels are clipped instead of
// widening the window.
class PanelLabel : public QLabel {
public:
    PanelLabel(const QString& text, int width, QWidget* parent) : QLabel(text, parent), m_width(width)
    {
        if (m_width > 0) {
            setMaximumWidth(m_width);
            setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        } else {
            setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
    }
    QSize sizeHint() const override
    {
        return m_width > 0 ? QSize(m_width, QLabel::sizeHint().height()) : QLabel::sizeHint();
    }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

private:
    int m_width;
};

}  // namespace

PanelBar::PanelBar(const std::vector<PanelSpec>& panels, QWidget* parent) : QStatusBar(parent)
{
    setFixedHeight(BarHeight);
    setSizeGripEnabled(false);
    m_panels.reserve(panels.size());
    for (const PanelSpec& panel : panels) {
        auto* label = new PanelLabel(panel.Text, panel.Width, this);
        label->setAlignment(panel.Align);
        label->setTextFormat(Qt::PlainText);
        if (panel.Look == Bevel::Sunken)
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        else
            label->setFrameStyle(QFrame::NoFrame);
        addWidget(label, panel.Width > 0 ? 0 : 1);
        m_panels.push_back(label);
    }
}

QLabel* PanelBar::Panel(int index) const
{
    if (index < 0 || index >= PanelCount()) return nullptr;
    return m_panels[static_cast<std::size_t>(index)];
}

QString PanelBar::PanelText(int index) const
{
    const QLabel* label = Panel(index);
    return label ? label->text() : QString();
}

void PanelBar::SetPanelText(int index, const QString& text)
{
    if (QLabel* label = Panel(index)) label->setText(text);
}

}  // namespace korvale::plot
