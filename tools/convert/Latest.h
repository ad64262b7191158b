// The newest survey of each cell (--latest): of the inputs of one mesh code
// and product only the one that dem::Supersedes the others converts; the
// rest are listed as superseded. The same rule orders a mosaic's overlaps.
#pragma once

#include <string>
#include <vector>

#include "Convert.h"
#include "dem/Survey.h"

namespace korvale::convert {

/// What an input is a survey of: its mesh code, product and date, from a
/// tile's metadata (the date of its file name, else of its metadata) or a
/// sheet's header (its revision year, else its survey year).
struct Survey {
    std::string Code;  // empty: none known (a GeoTIFF, a sheet that cannot be read)
    dem::DemProduct Product = dem::DemProduct::Mem50;
    std::string Date;
};

Survey SurveyOf(const Input& input);

/// The key dem::Supersedes compares (it refers to survey and input).
dem::SurveyKey KeyOf(const Survey& survey, const Input& input);

struct LatestChoice {
    /// The inputs that go on, in their order; superseded ones are left out.
    std::vector<Input> Kept;
    /// latest.txt and superseded.txt: one input a line (Input::Path), sorted
    /// byte by byte, so the lists do not depend on the order of PATHs. Inputs
    /// that failed before they could be dated are in neither.
    std::string LatestList;
    std::string SupersededList;
};

/// Chooses the newest survey of each mesh code and product among inputs.
LatestChoice ChooseLatest(std::vector<Input> inputs);

}  // namespace korvale::convert
