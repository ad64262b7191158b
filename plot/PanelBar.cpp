#include "plot/PanelBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QSize>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "plot/PanelFit.h"
#include "plot/StatusText.h"

namespace korvale::plot {

namespace {

constexpr int Padding = 1;     // pixels between a panel's frame and its text
constexpr int Spacing = 2;     // pixels between panels, and before the first
constexpr int FewestDigits = 6;  // a number is not shortened below this many

}  // namespace

// A panel: paints its text, shortened to the width it has where needed, and
// remembers the widest its text has been, so that panels do not shift as
// digits come and go. A class of its own to Qt, so that its accessible
// interface is its own (PanelAccessible).
class PanelLabel final : public QLabel {
    Q_OBJECT
public:
    PanelLabel(const PanelBar::PanelLayout& layout, QWidget* parent)
        : QLabel(layout.Text, parent), m_width(layout.Width), m_kind(layout.Kind), m_reserve(layout.Reserve)
    {
        setAlignment(layout.Align);
        setTextFormat(Qt::PlainText);
        setFrameStyle(layout.Look == PanelBar::Bevel::Sunken ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    }

    QSize sizeHint() const override
    {
        // A layout width of 0, as the message panel has, leaves the hint to QLabel.
        return m_width > 0 ? QSize(m_width, QLabel::sizeHint().height()) : QLabel::sizeHint();
    }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

    // What a text of this width takes with the frame and the padding.
    int Outer(int textWidth) const { return textWidth + 2 * (frameWidth() + Padding); }

    PanelNeed Need()
    {
        const QFontMetrics metrics(font());
        m_widest = std::max({m_widest, Outer(metrics.horizontalAdvance(text())), Outer(metrics.horizontalAdvance(m_reserve))});
        int least = m_widest;
        if (m_kind == PanelBar::Content::Number)
            least = Outer(metrics.horizontalAdvance(QStringLiteral("-00000.0")));
        else if (m_kind == PanelBar::Content::Text)
            least = 0;
        return {m_width, m_widest, std::min(least, m_widest)};
    }

    // The lines the text takes at a panel width: more than one only for a
    // text panel, which wraps rather than shortens.
    int LinesAt(int width) const
    {
        if (m_kind != PanelBar::Content::Text) return 1;
        const QFontMetrics metrics(font());
        const int room = std::max(width - 2 * (frameWidth() + Padding), 1);
        int lines = 1;
        for (const QString& t : {text(), m_reserve}) {
            if (t.isEmpty()) continue;
            const QRect box = metrics.boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, t);
            lines = std::max(lines, (box.height() + metrics.lineSpacing() - 1) / std::max(metrics.lineSpacing(), 1));
        }
        return lines;
    }

    QString Shown() const
    {
        const QFontMetrics metrics(font());
        const int room = contentsRect().width() - 2 * Padding;
        const QString full = text();
        if (metrics.horizontalAdvance(full) <= room || m_kind != PanelBar::Content::Number) return full;
        // A number shows fewer digits; down to the fewest it stays whole and cut.
        const std::string digits = full.toStdString();
        double value = 0.0;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (parsed.ec != std::errc{} || parsed.ptr != digits.data() + digits.size()) return full;
        QString shorter = full;
        for (int d = 14; d >= FewestDigits; --d) {
            shorter = QString::fromStdString(FormatStatusReal(value, d));
            if (metrics.horizontalAdvance(shorter) <= room) break;
        }
        return shorter;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawFrame(&painter);
        const QRect area = contentsRect().adjusted(Padding, 0, -Padding, 0);
        painter.setPen(palette().color(foregroundRole()));
        const int wrap = m_kind == PanelBar::Content::Text ? Qt::TextWordWrap : 0;
        painter.drawText(area, static_cast<int>(alignment()) | wrap, Shown());
    }

private:
    int m_width;
    PanelBar::Content m_kind;
    QString m_reserve;
    int m_widest = 0;
};

namespace {

// What assistive technology gets of a panel: its name as before (the label,
// or for a value the label before it), and the text it shows, whole, as its
// value, its description and its text, as a reader asks for it (Orca reads a
// label's name and description, and its text through AT-SPI's Text).
class PanelAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PanelAccessible(QLabel* panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name: {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? Shown() : name;
        }
        case QAccessible::Value:
        case QAccessible::Description:
            return Shown();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    // The text, read only: no selection, no cursor of its own.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return Shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QString Shown() const { return static_cast<const QLabel*>(widget())->text(); }
};

QAccessibleInterface* PanelAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(PanelLabel::staticMetaObject.className()))
        return new PanelAccessible(static_cast<PanelLabel*>(object));
    return nullptr;
}

// Tells assistive technology that a panel's text changed from old to now.
void AnnounceText(QLabel* panel, const QString& old, const QString& now)
{
    if (!QAccessible::isActive()) return;
    QAccessibleTextUpdateEvent update(panel, 0, old, now);
    QAccessible::updateAccessibility(&update);
    QAccessibleValueChangeEvent value(panel, now);
    QAccessible::updateAccessibility(&value);
    QAccessibleEvent description(panel, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
}

}  // namespace

PanelBar::PanelBar(const std::vector<PanelLayout>& panels, const QString& accessibleName, QWidget* parent)
    : QStatusBar(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(PanelAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setFixedHeight(BarHeight);
    setSizeGripEnabled(false);
    setAccessibleName(accessibleName);
    m_panels.reserve(panels.size());
    QString label;
    for (const PanelLayout& panel : panels) {
        auto* widget = new PanelLabel(panel, this);
        if (panel.Kind == Content::Label) {
            label = panel.Text;
            widget->setAccessibleName(panel.Text);
        } else {
            // A value is named by the label before it; a text without one by the bar.
            widget->setAccessibleName(panel.Kind == Content::Number || !label.isEmpty() ? label : accessibleName);
        }
        m_panels.push_back(widget);
    }
    LayOutPanels();
}

// Gives null for an index out of range, which the text methods below turn into an empty string or
// no action.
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
    auto* panel = static_cast<PanelLabel*>(Panel(index));
    if (!panel || panel->text() == text) return;
    const int widest = panel->Need().Needed;
    const QString old = panel->text();
    panel->setText(text);
    if (panel->Need().Needed != widest) LayOutPanels();
    panel->update();
    AnnounceText(panel, old, text);
}

QString PanelBar::ShownText(int index) const
{
    const auto* panel = static_cast<const PanelLabel*>(Panel(index));
    return panel ? panel->Shown() : QString();
}

void PanelBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    LayOutPanels();
}

bool PanelBar::event(QEvent* event)
{
    // The base class goes first, so that the panels are measured after it has dealt with the
    // change.
    const bool handled = QStatusBar::event(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::Polish)
        LayOutPanels();
    return handled;
}

PanelBar::Layout PanelBar::LayoutFor(int width) const
{
    std::vector<PanelNeed> needs;
    needs.reserve(m_panels.size());
    for (QLabel* panel : m_panels) needs.push_back(static_cast<PanelLabel*>(panel)->Need());
    const int gaps = Spacing * (static_cast<int>(m_panels.size()) + 1);
    const std::vector<int> widths = FitPanelWidths(needs, width - gaps);
    int lines = 1;
    for (std::size_t i = 0; i < m_panels.size(); ++i)
        lines = std::max(lines, static_cast<PanelLabel*>(m_panels[i])->LinesAt(widths[i]));
    if (width == m_linesWidth) lines = std::max(lines, m_lines);
    Layout layout;
    layout.Lines = lines;
    layout.Height = BarHeight + (lines - 1) * fontMetrics().lineSpacing();
    int x = Spacing;
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        layout.Places.emplace_back(x, 1, widths[i], layout.Height - 2);
        x += widths[i] + Spacing;
    }
    return layout;
}

int PanelBar::HeightForWidth(int width) const { return LayoutFor(width).Height; }

void PanelBar::LayOutPanels()
{
    const Layout layout = LayoutFor(width());
    m_linesWidth = width();
    m_lines = layout.Lines;
    for (std::size_t i = 0; i < m_panels.size(); ++i) m_panels[i]->setGeometry(layout.Places[i]);
    if (height() != layout.Height) setFixedHeight(layout.Height);
}

}  // namespace korvale::plot

#include "PanelBar.moc"
