// The profile of the ground along a straight line in the scene's frame:
// heights read from the cells of every block the line crosses (SceneHeights),
// against the distance along it on the ground (the plane's distance less its
// scale), with its length and the metres it climbs and descends.
#pragma once

#include "block/MeshStore.h"
#include "block/scene/SceneFrame.h"
#include "plot/Profile.h"

namespace korvale::block {

/// Samples of a profile at most: a line a hundred kilometres long still has one every 5 m.
inline constexpr int MaxProfileSamples = 20000;

/// Metres on the ground between two positions of the frame (scene units):
/// their distance in the plane divided by the plane's scale there (the
/// transverse Mercator's, at the start, middle and end by Simpson's rule),
/// within a millimetre of the geodesic over tens of kilometres.
double GroundDistance(const SceneFrame& frame, const PlaneXZ& a, const PlaneXZ& b);

/// The profile from a to b (positions of the frame, scene units): samples
/// at both ends and every half of the finest cell of the blocks the line
/// meets between them (at most MaxProfileSamples), each at its ground
/// distance from a with the height SceneHeightAt gives there (NaN where no
/// block has one), its JGD2011 latitude and longitude, and its place in the
/// scene at that height; Length the ground distance from a to b, Rise and
/// Fall summed over the samples.
korvale::plot::Profile ProfileBetween(const MeshStore& store, const SceneFrame& frame, const PlaneXZ& a,
                                      const PlaneXZ& b);

}  // namespace korvale::block
