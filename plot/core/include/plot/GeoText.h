// The texts of where a point lies as the plot window shows them beside the
// pick: latitude and longitude in degrees, minutes and seconds and in
// decimal degrees, the height in metres; and the round length of the scale
// bar laid over the view. In the C locale whatever the user's.
#pragma once

#include <string>

namespace korvale::plot {

/// Where a picked point lies on the earth: JGD2011 latitude and longitude,
/// degrees, and its height in metres.
struct GeoPoint {
    double Latitude = 0.0;
    double Longitude = 0.0;
    double Height = 0.0;
};

/// "35°40′12.345″N (35.6700958°)": degrees, minutes and seconds to the
/// millisecond of arc (3 cm), the hemisphere, and the decimal degrees to 1e-7
/// (1 cm); S for a southern latitude.
std::string LatitudeText(double degrees);
/// The same for a longitude: E or W.
std::string LongitudeText(double degrees);
/// "1234.56 m": metres to the centimetre.
std::string HeightText(double metres);

/// A scale bar: a round length (1, 2 or 5 times a power of ten metres), as
/// long as fits in maxPixels at metresPerPixel, its length in pixels and its
/// text ("500 m", "2 km").
struct ScaleBar {
    double Metres = 0.0;
    double Pixels = 0.0;
    std::string Text;
};
ScaleBar ScaleBarFor(double metresPerPixel, double maxPixels);

}  // namespace korvale::plot
