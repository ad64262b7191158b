// A profile of the ground along a line in the scene: heights against the
// distance along it, its length, the metres it climbs and descends, and the
// CSV it is saved as. Plain data: the scene fills it, the plot window shows it.
#pragma once

#include <string>
#include <vector>

#include "plot/Camera.h"

namespace korvale::plot {

struct ProfileSample {
    double Distance = 0.0;  // metres on the ground from the start
    double Height = 0.0;    // metres; NaN where no block has a height
    double Latitude = 0.0;  // JGD2011, degrees
    double Longitude = 0.0;
    Vec3 Scene;             // where it lies in the scene, scene units (for the line drawn there)
};

struct Profile {
    std::vector<ProfileSample> Samples;  // from the start to the end
    double Length = 0.0;                 // metres on the ground
    double Rise = 0.0;                   // metres climbed from sample to sample
    double Fall = 0.0;                   // metres descended
};

/// Rise and Fall of the samples that have heights, in their order (a gap
/// joins the heights on either side).
void SumClimbs(Profile& profile);

/// The profile as CSV: "distance_m,height_m,latitude,longitude", then a line
/// per sample (distance and height to the millimetre, the degrees to 1e-9,
/// an empty height where there is none), CR LF after each line, in the C
/// locale whatever the user's.
std::string ProfileCsv(const Profile& profile);

}  // namespace korvale::plot
