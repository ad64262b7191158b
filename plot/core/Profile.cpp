/*
 * Sums a profile's climbs and descents and writes its samples as CSV text; a sample without a
 * finite height is left out of the sums but keeps its row.
 */
#include "plot/Profile.h"

#include <cmath>

#include "base/TextFormat.h"

namespace korvale::plot {

void SumClimbs(Profile& profile)
{
    profile.Rise = profile.Fall = 0.0;
    bool have = false;
    double last = 0.0;
    for (const ProfileSample& s : profile.Samples) {
        // last keeps its value, so the gap is bridged: 10, NaN, 15, 12 give Rise 5 and Fall 3.
        if (!std::isfinite(s.Height)) continue;
        if (have) {
            const double step = s.Height - last;
            if (step > 0.0)
                profile.Rise += step;
            else
                profile.Fall -= step;
        }
        last = s.Height;
        have = true;
    }
}

std::string ProfileCsv(const Profile& profile)
{
    std::string csv = "distance_m,height_m,latitude,longitude\r\n";
    for (const ProfileSample& s : profile.Samples) {
        base::AppendFixed(csv, s.Distance, 0, 3);
        csv += ',';
        // Only the number is left out; the commas keep the later columns in place.
        if (std::isfinite(s.Height)) base::AppendFixed(csv, s.Height, 0, 3);
        csv += ',';
        base::AppendFixed(csv, s.Latitude, 0, 9);
        csv += ',';
        base::AppendFixed(csv, s.Longitude, 0, 9);
        csv += "\r\n";
    }
    return csv;
}

}  // namespace korvale::plot
