// The command line's options of relief maps (--relief KIND and the settings
// of each kind), each option applying to the kinds it names.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "raster/ReliefMap.h"

namespace korvale::convert {

/// An option of relief maps on the command line.
struct ReliefOption {
    const char* Name;
    /// What its value is ("degrees"), null for an option without one.
    const char* What;
};

/// Every relief option, --relief first.
std::span<const ReliefOption> ReliefOptionTable() noexcept;

/// The relief option that arg names ("--radius" or "--radius=12"), or null.
const ReliefOption* FindReliefOption(std::string_view arg) noexcept;

/// The relief options of a command line.
struct ReliefRequest {
    std::optional<raster::ReliefKind> Kind;
    raster::ReliefSettings Settings;
    /// The options given besides --relief, by name.
    std::vector<std::string> Given;
};

/// Takes option's value into request; the usage error when the value is
/// none the option takes, else empty.
std::string SetReliefOption(const ReliefOption& option, const std::string& value, ReliefRequest& request);

/// The usage error of the relief options, empty when there is none: an
/// option of a map without --relief or of another kind of map, --relief
/// without an output that takes it (mapOutput: --tif, --cog, --merge or
/// --tiles).
std::string ReliefUsageError(const ReliefRequest& request, bool mapOutput);

/// The settings that make a map of kind settings.Kind what it is, as one
/// line of words ("relief=hillshade azimuth=315 altitude=45 z-factor=1"),
/// the same in every locale: a re-run with others makes the map again.
std::string ReliefSettingsText(const raster::ReliefSettings& settings);

}  // namespace korvale::convert
