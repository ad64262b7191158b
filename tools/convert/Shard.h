// The parts of a sharded run (--shard K/N). Each part is a fixed share of the
// run's outputs, the same whatever order the PATHs come in: per-input
// outputs go by their NAME, the NAMEs sorted and cut into N runs of about
// equal length, so that the tiles of one archive (whose names run together)
// mostly fall to one part. Every part plans the whole run first, so each
// refuses the same collisions.
#pragma once

#include <vector>

#include "Convert.h"
#include "Options.h"

namespace korvale::convert {

/// For each input, whether part K of N converts it (and tells its errors).
/// Inputs of one NAME fall to one part.
std::vector<bool> InputsOfShard(const std::vector<Input>& inputs, const Shard& part);

}  // namespace korvale::convert
