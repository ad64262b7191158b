/*
 * Formats angles and heights as text and chooses the length and label of a scale bar. Angles and
 * heights that are not finite give empty strings. The chart strips the unit by cutting two
 * characters, so HeightText must keep ending in " m".
 */
#include "plot/GeoText.h"

#include <cmath>
#include <cstdint>

#include "base/TextFormat.h"

namespace korvale::plot {

namespace {

std::string Padded(std::int64_t v, int width)
{
    std::string digits = std::to_string(v);
    return std::string(digits.size() < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - digits.size() : 0, '0') +
           digits;
}

std::string AngleText(double degrees, const char* positive, const char* negative)
{
    if (!std::isfinite(degrees)) return {};
    // Rounded once, in milliseconds of arc, so that 59.9996" never shows as 60.000".
    const auto ms = static_cast<std::int64_t>(std::llround(std::abs(degrees) * 3600000.0));
    // 35.5 degrees arrive as 127800000 and split into 35, 30 and 00.000. The letter stands for the
    // sign here, while the bracketed value is formed from the signed degrees.
    std::string text = std::to_string(ms / 3600000) + "°" + Padded(ms / 60000 % 60, 2) + "′" +
                       Padded(ms / 1000 % 60, 2) + "." + Padded(ms % 1000, 3) + "″" +
                       (degrees < 0.0 ? negative : positive) + " (";
    base::AppendFixed(text, degrees, 0, 7);
    return text + "°)";
}

}  // namespace

std::string LatitudeText(double degrees) { return AngleText(degrees, "N", "S"); }

std::string LongitudeText(double degrees) { return AngleText(degrees, "E", "W"); }

std::string HeightText(double metres)
{
    if (!std::isfinite(metres)) return {};
    std::string text;
    base::AppendFixed(text, metres, 0, 2);
    return text + " m";
}

ScaleBar ScaleBarFor(double metresPerPixel, double maxPixels)
{
    ScaleBar bar;
    if (!(metresPerPixel > 0.0) || !std::isfinite(metresPerPixel) || !(maxPixels > 0.0)) return bar;
    const double most = metresPerPixel * maxPixels;
    const double power = std::pow(10.0, std::floor(std::log10(most)));
    // Largest candidate first: 3 metres per pixel and 100 pixels allow 300, so 500 fails and 200
    // fits, at about 67 pixels.
    for (const double m : {5.0, 2.0, 1.0})
        if (m * power <= most) {
            bar.Metres = m * power;
            break;
        }
    // Rounding in log10 or pow can put power just above most, so that no candidate fits.
    if (bar.Metres == 0.0) bar.Metres = power;
    bar.Pixels = bar.Metres / metresPerPixel;
    const auto whole = [](double v) { return std::to_string(static_cast<long long>(std::llround(v))); };
    if (bar.Metres >= 1000.0)
        bar.Text = whole(bar.Metres / 1000.0) + " km";
    else if (bar.Metres >= 1.0)
        bar.Text = whole(bar.Metres) + " m";
    else {
        bar.Text.clear();
        // Just enough decimals for the leading digit: 0.2 needs 1, 0.05 needs 2.
        base::AppendFixed(bar.Text, bar.Metres, 0, static_cast<int>(std::ceil(-std::log10(bar.Metres))));
        bar.Text += " m";
    }
    return bar;
}

}  // namespace korvale::plot
