/*
 * Turns the program's arguments into one CommandLine, or into an error text and no result. The
 * arguments are walked once, left to right: paths and plain flags are stored directly, while an
 * option with a value is looked up in a table whose entries check the value and store it. A Given
 * record notes along the way which options were used, since the settings alone cannot tell a
 * default from a choice. The rules between options are checked after the walk, so the order in
 * which options are typed does not affect them. That last step also fills in what follows from the
 * choices, such as the default outputs.
 */
#include "Options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <string_view>
#include <system_error>
#include <tuple>

#include "base/MemoryBudget.h"

namespace korvale::convert {

namespace {

namespace fs = std::filesystem;

// An option that takes a value: what its value is called in "needs ...", and
// what taking it does (an error's text, or empty).
struct ValuedOption {
    // Spelled with its dashes, as it is compared with the argument. Both texts are views, so what
    // they point to must outlive the table.
    std::string_view Name;
    std::string_view What;
    // Writes the value into the CommandLine. A non-empty return stops the parse and becomes its
    // error.
    std::function<std::string(CommandLine&, const std::string&)> Take;
};

// What the tile options set that no other option reads: given without --tiles
// they are an error.
struct Given {
    // Kept apart from the setting itself: an enum holds some value even when the option was not
    // typed, so it cannot show that it was.
    bool Sea = false;
    bool Codec = false;
    // Set by --zoom, --tile-size, --encoding, --tile-format and --nodata-alpha, which mean nothing
    // without --tiles.
    bool TileOption = false;
    bool Join = false;
    /// Options other than --join and --progress, for the rule that --join takes none.
    std::string Other;
};

// Builds the text for a value that was read but not accepted: --tile-size with 300 gives "option
// '--tile-size' takes 256 or 512, not '300'".
std::string Refused(std::string_view name, std::string_view takes, const std::string& value)
{
    return "option '" + std::string(name) + "' takes " + std::string(takes) + ", not '" + value + "'";
}

// The entries that note their use hold a reference to `given`, so it must outlive the returned
// table and stay where it is.
std::vector<ValuedOption> ValuedOptions(Given& given)
{
    using korvale::dem::SeaHeights;
    std::vector<ValuedOption> options{
        {"--output-dir", "a directory",
         [](CommandLine& c, const std::string& v) {
             c.Convert.OutputDir = fs::path(v);
             return std::string();
         }},
        {"--merge", "a file",
         [](CommandLine& c, const std::string& v) {
             c.Convert.Merge = fs::path(v);
             return std::string();
         }},
        {"--crs", "a CRS",
         [](CommandLine& c, const std::string& v) {
             c.Convert.Crs = v;
             return std::string();
         }},
        {"--codec", "deflate, zstd or lerc",
         [&given](CommandLine& c, const std::string& v) {
             given.Codec = true;
             using korvale::gis::Codec;
             // The comparison is exact and case-sensitive: "ZSTD" is refused.
             if (v == "deflate") c.Convert.Codec = Codec::Deflate;
             else if (v == "zstd") c.Convert.Codec = Codec::Zstd;
             else if (v == "lerc") c.Convert.Codec = Codec::Lerc;
             else return Refused("--codec", "deflate, zstd or lerc", v);
             return std::string();
         }},
        {"--sea", "nodata, zero or keep",
         [&given](CommandLine& c, const std::string& v) {
             given.Sea = true;
             if (v == "nodata") c.Convert.Sea = SeaHeights::NoData;
             else if (v == "zero") c.Convert.Sea = SeaHeights::Zero;
             else if (v == "keep") c.Convert.Sea = SeaHeights::Keep;
             else return Refused("--sea", "nodata, zero or keep", v);
             return std::string();
         }},
        {"--tiles", "a file or directory",
         [](CommandLine& c, const std::string& v) {
             c.Tiles.Output = fs::path(v);
             return std::string();
         }},
        {"--zoom", "MIN-MAX",
         [&given](CommandLine& c, const std::string& v) {
             given.TileOption = true;
             const auto zooms = ParseZooms(v);
             if (!zooms) return Refused("--zoom", "MIN-MAX, zooms 0 to 26", v);
             // Both ends are assigned from one parsed result, so a refused range leaves the
             // earlier zooms untouched.
             std::tie(c.Tiles.MinZoom, c.Tiles.MaxZoom) = *zooms;
             return std::string();
         }},
        {"--tile-size", "256 or 512",
         [&given](CommandLine& c, const std::string& v) {
             given.TileOption = true;
             if (v != "256" && v != "512") return Refused("--tile-size", "256 or 512", v);
             // The check above leaves just two spellings, so what is not "256" is 512 here.
             c.Tiles.TileSize = v == "256" ? 256 : 512;
             return std::string();
         }},
        {"--encoding", "terrarium, terrain-rgb or gsi",
         [&given](CommandLine& c, const std::string& v) {
             given.TileOption = true;
             const auto encoding = ParseEncoding(v);
             if (!encoding) return Refused("--encoding", "terrarium, terrain-rgb or gsi", v);
             c.Tiles.Encoding = *encoding;
             return std::string();
         }},
        {"--tile-format", "png or webp",
         [&given](CommandLine& c, const std::string& v) {
             given.TileOption = true;
             if (v != "png" && v != "webp") return Refused("--tile-format", "png or webp", v);
             c.Tiles.Format = v == "png" ? tiles::TileFormat::Png : tiles::TileFormat::Webp;
             return std::string();
         }},
        {"--jobs", "a number",
         [](CommandLine& c, const std::string& v) {
             // from_chars stops at the first character that is not part of the number, so the stop
             // is compared with the end: "8x" parses as 8 but is refused. A number too large for
             // the type comes back as an error code, and "0" or "1025" fails the range.
             const char* end = v.data() + v.size();
             const auto [stop, ec] = std::from_chars(v.data(), end, c.Jobs);
             if (ec != std::errc() || stop != end || c.Jobs < 1 || c.Jobs > 1024)
                 return Refused("--jobs", "a number from 1 to 1024", v);
             return std::string();
         }},
        {"--progress", "line, json or none",
         [](CommandLine& c, const std::string& v) {
             if (v == "line") c.Progress = ProgressMode::Line;
             else if (v == "json") c.Progress = ProgressMode::Json;
             else if (v == "none") c.Progress = ProgressMode::None;
             else return Refused("--progress", "line, json or none", v);
             return std::string();
         }},
        {"--shard", "K/N",
         [](CommandLine& c, const std::string& v) {
             const auto slash = v.find('/');
             const char* end = v.data() + v.size();
             // Accepts a piece only when the number fills it. For "2/5" the slash is at 1, so K is
             // read from "2" and N from "5"; "2/" leaves an empty piece and "1/2/3" leaves "2/3",
             // and both are refused.
             const auto number = [](const char* from, const char* to, int& n) {
                 const auto [stop, ec] = std::from_chars(from, to, n);
                 return ec == std::errc() && stop == to && from != to;
             };
             if (slash == std::string::npos || !number(v.data(), v.data() + slash, c.Part.K) ||
                 !number(v.data() + slash + 1, end, c.Part.N) || c.Part.N < 1 || c.Part.N > 1000000 ||
                 c.Part.K < 1 || c.Part.K > c.Part.N)
                 return Refused("--shard", "K/N with 1 <= K <= N", v);
             // Set once both numbers have passed, so K and N can be relied on to satisfy 1 <= K <=
             // N wherever it is true.
             c.Part.Given = true;
             return std::string();
         }},
        {"--join", "the joined output",
         [&given](CommandLine& c, const std::string& v) {
             given.Join = true;
             c.Join = fs::path(v);
             return std::string();
         }},
        {"--memory", "a size",
         [](CommandLine& c, const std::string& v) {
             c.Memory = base::ParseMemorySize(v);
             if (!c.Memory) return Refused("--memory", "a size such as 512M or 2G", v);
             return std::string();
         }},
    };
    // Relief options without a What are flags that take no value; the parse loop handles those
    // itself. Each lambda keeps a reference to its table entry, so the relief table must outlive
    // these options.
    for (const ReliefOption& relief : ReliefOptionTable()) {
        if (!relief.What) continue;
        options.push_back({relief.Name, relief.What, [&relief](CommandLine& c, const std::string& v) {
                               return SetReliefOption(relief, v, c.Relief);
                           }});
    }
    return options;
}

// Why a mosaic cannot be made in parts as asked; empty when it can.
std::string RefusalOfMosaicShard(const Settings& settings)
{
    if (!settings.Crs.empty())
        return "option '--shard' with --merge parts a mosaic in its own CRS; a warped mosaic is made by one run";
    if (settings.Wanted.Text || settings.Wanted.Csv)
        return "option '--shard' with --merge parts the mosaic alone; per-input outputs go in a sharded run of "
               "their own";
    return {};
}

// --shard with --tiles: the run writes part K of N of the set, which --join
// puts together with the others (terrain/TerrainParts.h).
std::string ShardOfTiles(CommandLine& line)
{
    // Asks whether --shard was typed, not whether the part is the whole, so an explicit 1/1 is
    // passed on to the tiles too.
    if (!line.Part.Given || line.Tiles.Output.empty()) return {};
    line.Tiles.ShardK = line.Part.K;
    line.Tiles.ShardN = line.Part.N;
    return {};
}

// The rules between options, once all are read.
std::string CheckCombinations(CommandLine& line, const Given& given)
{
    // References into the command line: what is set through them below is what the caller gets.
    Settings& settings = line.Convert;
    Outputs& wanted = settings.Wanted;
    // An empty value is refused during parsing, so a non-empty output path means that --tiles was
    // given.
    const bool wantTiles = !line.Tiles.Output.empty();
    // Joining is a mode of its own: it returns here, before the rules for conversions and before
    // default outputs are chosen.
    if (given.Join) {
        if (!given.Other.empty()) return "option '" + given.Other + "' does not go with --join, which only joins parts";
        if (line.Paths.empty()) return "--join needs the parts to join";
        return {};
    }
    if (line.Paths.empty()) return "no mesh file, XML DEM or directory given";
    if (!line.Part.Whole() && !settings.Merge.empty())
        if (const std::string refusal = RefusalOfMosaicShard(settings); !refusal.empty()) return refusal;
    if (const std::string refusal = ShardOfTiles(line); !refusal.empty()) return refusal;
    // From here on, options that would have no effect are reported instead of being silently
    // ignored.
    if (given.TileOption && !wantTiles) return "the options of web tiles apply to --tiles: add --tiles OUT";
    // Tiles do not count here: --crs with --tiles alone is refused, whereas --sea below is
    // accepted with either kind of output.
    if (!settings.NeedsGis() && !settings.Crs.empty())
        return "option '--crs' applies to GeoTIFF output: add --tif, --cog or --merge";
    if (!settings.NeedsGis() && given.Codec)
        return "option '--codec' applies to GeoTIFF output: add --tif, --cog or --merge";
    if (!settings.NeedsGis() && !wantTiles && given.Sea)
        return "option '--sea' applies to GeoTIFF and tile output: add --tif, --cog, --merge or --tiles";
    // GeoTIFF and tile outputs are passed as one flag, since a relief map can go to either.
    if (std::string relief = ReliefUsageError(line.Relief, settings.NeedsGis() || wantTiles); !relief.empty())
        return relief;
    if (line.Relief.Kind && given.Codec)
        return "option '--codec' applies to GeoTIFFs of heights; relief maps are compressed with DEFLATE";
    if (line.Relief.Kind && wantTiles && !line.Part.Whole())
        return "option '--shard' parts tile sets of heights; a relief tile set is made by one run";
    if (line.Relief.Kind && !settings.Merge.empty() && !line.Part.Whole())
        return "option '--shard' parts mosaics of heights; a relief map's mosaic is made by one run";
    // Copied after the checks and only when a kind of relief was chosen; otherwise both outputs
    // keep the settings they had. The same settings go to files and tiles, so the two show the
    // same relief.
    if (line.Relief.Kind) settings.Relief = line.Tiles.Relief = line.Relief.Settings;
    // With no output named, a run writes both text and CSV. Naming one, such as --csv or --tiles,
    // turns this default off.
    if (!wanted.Text && !wanted.Csv && !settings.NeedsGis() && !wantTiles) wanted.Text = wanted.Csv = true;
    return {};
}

}  // namespace

// An empty result comes with a non-empty `error`. --help and --version return at once, so later
// arguments are not read and the rules between options are not applied.
std::optional<CommandLine> ParseCommandLine(int argc, char** argv, std::string& error)
{
    CommandLine line;
    // Declared before the table, whose entries refer to it and write to it as values are taken.
    Given given;
    const std::vector<ValuedOption> valued = ValuedOptions(given);
    std::map<std::string_view, std::string> taken;  // a valued option's name -> the value it took
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An empty argument and a lone "-" count as paths, as does everything after "--", even
        // text that looks like an option. Testing for empty first keeps arg[0] valid.
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            line.Paths.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            line.Help = true;
            return line;
        } else if (arg == "--version") {
            line.Version = true;
            return line;
        } else if (arg == "--latest" || arg == "--force") {
            (arg == "--latest" ? line.Latest : line.Force) = true;
            // Each option overwrites the last, so an error about --join names the latest one
            // typed.
            given.Other = std::string(arg);
        } else if (arg == "--txt") {
            line.Convert.Wanted.Text = true;
            given.Other = std::string(arg);
        } else if (arg == "--csv") {
            line.Convert.Wanted.Csv = true;
            given.Other = std::string(arg);
        } else if (arg == "--tif") {
            line.Convert.Wanted.Tif = true;
            given.Other = std::string(arg);
        } else if (arg == "--cog") {
            line.Convert.Wanted.Cog = true;
            given.Other = std::string(arg);
        } else if (arg == "--nodata-alpha") {
            line.Tiles.NoDataAlpha = true;
            given.TileOption = true;
            given.Other = std::string(arg);
        } else if (const ReliefOption* flag = FindReliefOption(arg); flag && !flag->What) {
            // A flag has no value to pass. Relief options that do take one fall through to the
            // table search below.
            error = SetReliefOption(*flag, {}, line.Relief);
            if (!error.empty()) return {};
            given.Other = std::string(arg);
        } else {
            // Matches the bare name or the name followed by '='. The '=' test stops "--zoomed"
            // from passing as --zoom, and the length test before it keeps the index in range.
            const auto option = std::find_if(valued.begin(), valued.end(), [&](const ValuedOption& o) {
                return arg == o.Name || (arg.size() > o.Name.size() && arg.substr(0, o.Name.size()) == o.Name &&
                                         arg[o.Name.size()] == '=');
            });
            if (option == valued.end()) {
                error = "unknown option '" + std::string(arg) + "'";
                return {};
            }
            // In "--zoom=3-9" the name has 6 characters, so the value starts at 7 and is "3-9".
            // Without '=', the next argument is consumed whatever it looks like, and `i` moves
            // past it.
            std::string value;
            if (arg.size() > option->Name.size())
                value = std::string(arg.substr(option->Name.size() + 1));
            else if (i + 1 < argc)
                value = argv[++i];
            // Covers both an option at the end of the line and an empty value, as in "--zoom=".
            if (value.empty()) {
                error = "option '" + std::string(option->Name) + "' needs " + std::string(option->What);
                return {};
            }
            // One value each: a second, even the same, says that one of them is a mistake.
            if (const auto first = taken.find(option->Name); first != taken.end()) {
                error = "option '" + std::string(option->Name) + "' is given twice ('" + first->second + "', then '" +
                        value + "'); it takes one value";
                return {};
            }
            // Keyed by the table's name, not the argument as typed, so "--zoom 1-5" followed by
            // "--zoom=1-5" is caught as a repeat.
            taken.emplace(option->Name, value);
            if (option->Name != "--join" && option->Name != "--progress") given.Other = std::string(option->Name);
            error = option->Take(line, value);
            if (!error.empty()) return {};
        }
    }
    error = CheckCombinations(line, given);
    if (!error.empty()) return {};
    return line;
}

}  // namespace korvale::convert
