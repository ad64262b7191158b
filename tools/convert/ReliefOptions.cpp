/*
 * Reads the relief options of a command line into a ReliefRequest, checks them against each other
 * and writes the resulting settings as text. FindReliefOption picks the table entry for an
 * argument and SetReliefOption parses its value into the request. ReliefUsageError needs the
 * finished request, because an option may come before the --relief it depends on. The two tables
 * and the branches of SetReliefOption are tied together only by the option names, so a new option
 * has to be spelled alike in all three.
 */
#include "ReliefOptions.h"

#include <charconv>
#include <cmath>

namespace korvale::convert {

namespace {

// A null second field marks a flag without a value; FindReliefOption then refuses the "=value"
// form for it.
constexpr ReliefOption Options[] = {
    {"--relief", "hillshade, multihillshade, slope, cs or openness"},
    {"--azimuth", "degrees"},
    {"--altitude", "degrees"},
    {"--z-factor", "a number"},
    {"--relief-float", nullptr},
    {"--cs-metric", nullptr},
    {"--radius", "a number of cells"},
};

// Which kinds of map each option applies to, and how they are said.
struct Applies {
    const char* Name;
    bool (*Takes)(raster::ReliefKind);
    const char* Kinds;
};
bool Hillshades(raster::ReliefKind k) { return k == raster::ReliefKind::Hillshade || k == raster::ReliefKind::MultiHillshade; }
bool Azimuthal(raster::ReliefKind k) { return k == raster::ReliefKind::Hillshade; }
bool Slopes(raster::ReliefKind k) { return k == raster::ReliefKind::Slope; }
bool CsMaps(raster::ReliefKind k) { return k == raster::ReliefKind::Cs; }
bool Openness(raster::ReliefKind k) { return k == raster::ReliefKind::Openness; }
// --relief has no row here because SetReliefOption returns before adding it to Given.
constexpr Applies AppliesTo[] = {
    {"--azimuth", Azimuthal, "hillshade"},
    {"--altitude", Hillshades, "hillshade and multihillshade"},
    {"--z-factor", Hillshades, "hillshade and multihillshade"},
    {"--relief-float", Slopes, "slope"},
    {"--cs-metric", CsMaps, "cs"},
    {"--radius", Openness, "openness"},
};

// A number in the C locale's form, the whole text.
std::optional<double> NumberOf(const std::string& text)
{
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, v);
    // The end check refuses trailing text such as "12px", and isfinite refuses "inf" and "nan",
    // which from_chars accepts. Empty text fails with an error code.
    if (ec != std::errc() || stop != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The shortest text that reads back as v, in every locale.
std::string TextOf(double v)
{
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, ec == std::errc() ? end : text);
}

}  // namespace

std::span<const ReliefOption> ReliefOptionTable() noexcept { return Options; }

const ReliefOption* FindReliefOption(std::string_view arg) noexcept
{
    for (const ReliefOption& option : Options) {
        const std::string_view name = option.Name;
        if (arg == name) return &option;
        // "--radius=12" matches here and "--radiuses" does not. The size test comes first so that
        // the index of '=' stays inside arg.
        if (option.What && arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=')
            return &option;
    }
    return nullptr;
}

std::string SetReliefOption(const ReliefOption& option, const std::string& value, ReliefRequest& request)
{
    const std::string_view name = option.Name;
    raster::ReliefSettings& s = request.Settings;
    auto bad = [&](const char* takes) {
        return "option '" + std::string(name) + "' takes " + takes + ", not '" + value + "'";
    };
    if (name == "--relief") {
        request.Kind = raster::ParseReliefKind(value);
        if (!request.Kind) return bad(option.What);
        s.Kind = *request.Kind;
        return {};
    }
    // Recorded before the value is parsed, so an option with a bad value is in Given too, and a
    // repeated one is there twice.
    request.Given.emplace_back(name);
    if (name == "--relief-float") {
        s.SlopeFloat = true;
    } else if (name == "--cs-metric") {
        s.Cs.Metric = true;
    } else if (name == "--radius") {
        const std::optional<double> v = NumberOf(value);
        // The range is tested before the cast to int, which is undefined for a value that does not
        // fit. Whole numbers in other forms pass: "1e2" gives 100.
        if (!v || *v < 1 || *v > 1000 || *v != std::floor(*v)) return bad("a whole number of cells from 1 to 1000");
        s.Openness.Radius = static_cast<int>(*v);
    } else {
        const std::optional<double> v = NumberOf(value);
        if (name == "--azimuth") {
            if (!v || *v < 0 || *v > 360) return bad("degrees from 0 to 360");
            s.Hillshade.Azimuth = *v;
        } else if (name == "--altitude") {
            if (!v || *v < 0 || *v > 90) return bad("degrees from 0 to 90");
            s.Hillshade.Altitude = *v;
        } else if (name == "--z-factor") {
            if (!v || !(*v > 0) || *v > 1e6) return bad("a number above 0");
            s.Hillshade.ZFactor = *v;
        }
    }
    return {};
}

std::string ReliefUsageError(const ReliefRequest& request, bool mapOutput)
{
    // The first option in command line order that does not fit gives the error; later ones are not
    // reported.
    for (const std::string& given : request.Given) {
        for (const Applies& a : AppliesTo) {
            if (given != a.Name) continue;
            if (!request.Kind) return "option '" + given + "' applies to relief maps: add --relief " + a.Kinds;
            if (!a.Takes(*request.Kind))
                return "option '" + given + "' applies to --relief " + a.Kinds + ", not to --relief " +
                       raster::ReliefKindName(*request.Kind);
        }
    }
    if (request.Kind && !mapOutput) return "option '--relief' applies to GeoTIFF and tile output: add --tif, --cog, --merge or --tiles";
    return {};
}

std::string ReliefSettingsText(const raster::ReliefSettings& s)
{
    std::string text = "relief=";
    text += raster::ReliefKindName(s.Kind);
    const auto add = [&text](const char* name, const std::string& value) {
        text += ' ';
        text += name;
        text += '=';
        text += value;
    };
    // Only the settings of the map's own kind are written, so a changed radius leaves a slope
    // map's text as it was.
    switch (s.Kind) {
    case raster::ReliefKind::Hillshade:
        add("azimuth", TextOf(s.Hillshade.Azimuth));
        // A hillshade has the azimuth in front and shares altitude and z-factor with the
        // multidirectional one.
        [[fallthrough]];
    case raster::ReliefKind::MultiHillshade:
        add("altitude", TextOf(s.Hillshade.Altitude));
        add("z-factor", TextOf(s.Hillshade.ZFactor));
        break;
    case raster::ReliefKind::Slope:
        // Written only when set, so the text of a default slope map is the kind alone.
        if (s.SlopeFloat) text += " float";
        break;
    case raster::ReliefKind::Cs:
        if (s.Cs.Metric) text += " metric";
        break;
    case raster::ReliefKind::Openness:
        add("radius", std::to_string(s.Openness.Radius));
        break;
    }
    return text;
}

}  // namespace korvale::convert
