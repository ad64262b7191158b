/*
 * Draws a height profile as a chart and shows it in a window with its length, climb, fall and a
 * save button. ProfileWindow::SetProfile stores the data, fills the labels and hands the chart a
 * pointer to that stored profile; the chart derives its accessible description at once and the
 * curve on each repaint. Because the data is shared, a change made in place needs another
 * SetProfile call to renew the texts. Saving is left to SaveHook.
 */
#include "plot/ProfileWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/GeoText.h"

namespace korvale::plot {

namespace {

// Round steps (1, 2, 5 x 10^k) that cut a span into about `parts` pieces.
double TickStep(double span, int parts)
{
    // A zero, negative or NaN span gives 1.0, so that log10 gets a positive argument.
    if (!(span > 0.0)) return 1.0;
    const double rough = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // The smallest round step not below the rough one wins: a span of 23 in 5 parts gives 4.6 and
    // so 5, while 7.3 passes 5 and falls through to 10.
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= rough) return m * power;
    return 10.0 * power;
}

QString Number(double v)
{
    // Whole values lose their decimals, and the tolerance absorbs the rounding that repeated
    // additions of a step leave. Other values come from HeightText without its trailing " m".
    const double rounded = std::round(v);
    return std::abs(v - rounded) < 1e-9 ? QString::number(static_cast<long long>(rounded))
                                       : QString::fromStdString(HeightText(v)).chopped(2);
}

}  // namespace

QString MetresText(double metres) { return QString::fromStdString(HeightText(metres)); }

ProfileChart::ProfileChart(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(320, 160);
    setAccessibleName(QStringLiteral("断面図"));
}

void ProfileChart::SetProfile(const Profile* profile)
{
    // Only the pointer is kept, so the profile must outlive the chart or be replaced by another
    // call, for which null is allowed.
    m_profile = profile;
    // The chart's texts are drawn: what it shows is its description.
    QString description;
    if (profile && !profile->Samples.empty()) {
        // Starting from plus and minus infinity, both stay infinite when no sample has a finite
        // height, which the test of low detects.
        double low = std::numeric_limits<double>::infinity(), high = -low;
        for (const ProfileSample& s : profile->Samples)
            if (std::isfinite(s.Height)) {
                low = std::min(low, s.Height);
                high = std::max(high, s.Height);
            }
        description = QStringLiteral("距離 (m) 0–%1").arg(Number(profile->Length));
        if (std::isfinite(low))
            description += QStringLiteral("、標高 (m) %1–%2").arg(MetresText(low).chopped(2), MetresText(high).chopped(2));
    }
    setAccessibleDescription(description);
    update();
}

void ProfileChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics(font());
    const int left = metrics.horizontalAdvance(QStringLiteral("00000.0")) + 12;
    const int bottom = height() - 2 * metrics.height() - 8;
    const QRect plot(left, metrics.height() + 6, width() - left - 16, bottom - metrics.height() - 6);
    painter.drawText(QRect(0, 2, width(), metrics.height()), Qt::AlignLeft, QStringLiteral("標高 (m)"));
    painter.drawText(QRect(0, height() - metrics.height() - 2, width(), metrics.height()), Qt::AlignHCenter,
                     QStringLiteral("距離 (m)"));
    painter.drawRect(plot);
    if (!m_profile || m_profile->Samples.size() < 2 || plot.width() <= 0 || plot.height() <= 0) return;

    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const ProfileSample& s : m_profile->Samples)
        if (std::isfinite(s.Height)) {
            low = std::min(low, s.Height);
            high = std::max(high, s.Height);
        }
    if (!std::isfinite(low)) return;
    // Widens a nearly flat range, for example 100 to 100 into 99.5 to 100.5, since py divides by
    // high - low.
    if (high - low < 1.0) {
        low -= 0.5;
        high += 0.5;
    }
    const double length = std::max(m_profile->Length, 1e-9);
    const double yStep = TickStep(high - low, 5), xStep = TickStep(length, 6);
    // Moves the limits outwards to multiples of the step: 103 to 118 has step 5 and becomes 100 to
    // 120.
    low = std::floor(low / yStep) * yStep;
    high = std::ceil(high / yStep) * yStep;
    const auto px = [&](double d) { return plot.left() + d / length * plot.width(); };
    const auto py = [&](double h) { return plot.bottom() - (h - low) / (high - low) * plot.height(); };

    painter.setPen(QColor(200, 200, 200));
    // The small excess in the limit keeps the top line when the summed steps land just above high.
    for (double h = low; h <= high + yStep * 1e-6; h += yStep) painter.drawLine(QPointF(plot.left(), py(h)), QPointF(plot.right(), py(h)));
    painter.setPen(palette().color(QPalette::Text));
    for (double h = low; h <= high + yStep * 1e-6; h += yStep)
        painter.drawText(QRectF(0, py(h) - metrics.height() / 2.0, left - 6, metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                         Number(h));
    for (double d = 0.0; d <= length + xStep * 1e-6; d += xStep)
        painter.drawText(QRectF(px(d) - 40, plot.bottom() + 4, 80, metrics.height()), Qt::AlignHCenter, Number(d));

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(180, 40, 20), 1.5));
    QPolygonF run;
    // A sample without a finite height ends the current run, so the curve shows a gap there; a run
    // of one point draws nothing.
    const auto flush = [&] {
        if (run.size() > 1) painter.drawPolyline(run);
        run.clear();
    };
    for (const ProfileSample& s : m_profile->Samples) {
        if (!std::isfinite(s.Height)) {
            flush();
            continue;
        }
        run << QPointF(px(s.Distance), py(s.Height));
    }
    // The last run has no gap after it that would draw it.
    flush();
}

ProfileWindow::ProfileWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("断面図"));
    setAccessibleName(windowTitle());
    Chart = new ProfileChart(this);
    LengthLabel = new QLabel(this);
    RiseLabel = new QLabel(this);
    FallLabel = new QLabel(this);
    SaveButton = new QPushButton(QStringLiteral("CSVで保存"), this);
    auto* figures = new QHBoxLayout;
    figures->addWidget(LengthLabel);
    figures->addWidget(RiseLabel);
    figures->addWidget(FallLabel);
    figures->addStretch(1);
    figures->addWidget(SaveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Chart, 1);
    layout->addLayout(figures);
    // SaveHook is read at each click, so it may be set or replaced after construction; while it is
    // empty a click does nothing.
    connect(SaveButton, &QPushButton::clicked, this, [this] {
        if (SaveHook) SaveHook(m_profile);
    });
    resize(560, 320);
}

void ProfileWindow::SetProfile(Profile profile)
{
    m_profile = std::move(profile);
    LengthLabel->setText(QStringLiteral("長さ: ") + MetresText(m_profile.Length));
    RiseLabel->setText(QStringLiteral("上り: ") + MetresText(m_profile.Rise));
    FallLabel->setText(QStringLiteral("下り: ") + MetresText(m_profile.Fall));
    Chart->SetProfile(&m_profile);
}

}  // namespace korvale::plot
