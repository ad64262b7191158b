// demgen: writes synthetic GSI XML DEM tiles and zip archives of them, as GSI
// writes and packs them, for the samples and the tests. The same arguments
// give the same bytes everywhere.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demgen/DemTile.h"

namespace {

using namespace korvale;

// Turns the command line into one output file: a single XML tile, a zip of one mesh's tiles, or a
// zip of files already on disk. The main function reads the mode, gathers the options into one
// TileOptions, and checks what depends on several of them only after the whole line is read. It
// then hands that struct to the demgen functions that build names, XML and archives. The helpers
// before it parse values strictly and do the plain file reading and writing. Exit codes are 0 for
// success, 1 when a file cannot be read or written and 2 for a wrong command line.
constexpr const char* Usage =
    "Usage: demgen tile --product P --code CODE [options] -o PATH\n"
    "       demgen zip  --product P --code CODE [--tiles LIST] [options] -o PATH\n"
    "       demgen nest -o PATH FILE...\n"
    "\n"
    "tile writes one XML DEM tile; zip writes the archive GSI serves for one mesh\n"
    "(the tiles inside it deflated at the root, only those with a height); nest\n"
    "packs files (zips, say) into one zip. Heights come from memgen's seeded\n"
    "landscape. When PATH is a directory, the file gets GSI's name inside it:\n"
    "FG-GML-5238-74-00-DEM5A-20161001.xml, FG-GML-5238-74-DEM5A.zip.\n"
    "\n"
    "  --product P       DEM5A, DEM5B, DEM5C (225 x 150 cells on a third-level mesh),\n"
    "                    DEM10A, DEM10B (1125 x 750 on a second-level mesh),\n"
    "                    DEM1A (1125 x 750 on a third-level mesh)\n"
    "  --code CODE       tile: the tile's mesh code (8 digits, 10 m: 6);\n"
    "                    zip: the mesh one level up (6 digits, 10 m: 4)\n"
    "  --tiles LIST      zip: the tiles by their last two digits, e.g. 00,01,10,11\n"
    "                    (default: every tile of the mesh with a height)\n"
    "  --date YYYYMMDD   date of the data (default 20161001)\n"
    "  --datum D         jgd2000, jgd2011 (default) or jgd2024: the srsName\n"
    "  --layout L        classic (default) or bom: a BOM and two blanks before\n"
    "                    some attributes, as GSI's newer files (UTF-8 only:\n"
    "                    Shift_JIS has no BOM)\n"
    "  --encoding E      utf-8 (default) or shift_jis\n"
    "  --eol E           crlf (default) or lf\n"
    "  --classes C       ground (default), mixed (default for DEM5B and DEM5C),\n"
    "                    bottom (sea and lake bottoms with heights) or other\n"
    "  --seed S          landscape seed, a non-negative integer (default 1)\n"
    "  --sea FRACTION    share of the landscape under the sea, 0 to 1 (default 0.1)\n"
    "  --start X,Y       tile: the first cell listed, column and row from the\n"
    "                    north-west (default: the first cell with a height)\n"
    "  --tuples N        tile: how many cells are listed from the start\n"
    "                    (default: to the last cell with a height)\n"
    "  --help            show this help\n";

// Returns the exit code as well as printing, so that main can report and leave in one return
// statement.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "demgen: %s\nTry 'demgen --help'.\n", message.c_str());
    return 2;
}

// Parses the whole text or nothing: the end pointer must reach the end of the text, so "12x"
// fails, as do an empty text and a number too large for T. from_chars skips no blanks and ignores
// the locale, and it takes no minus sign for an unsigned T, so "-1" is refused as a seed.
template <typename T>
std::optional<T> NumberOf(std::string_view text)
{
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Cuts at every comma and keeps empty parts, so "00,01" gives two parts, "00," gives "00" and an
// empty one, and an empty text gives one empty part. The parts are views into the caller's text,
// which must outlive them.
std::vector<std::string_view> Split(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t comma = text.find(',', at);
        // For the last part comma is npos; the count is then still far larger than the text, and
        // substr cuts it at the end.
        parts.push_back(text.substr(at, comma - at));
        if (comma == std::string_view::npos) return parts;
        at = comma + 1;
    }
}

// Takes the number apart by division: 20161001 / 10000 is the year 2016, 20161001 / 100 % 100 the
// month 10, and 20161001 % 100 the day 1. The length is tested first, so a shorter or longer
// number never gets that far.
bool IsDate(std::string_view date)
{
    const auto v = date.size() == 8 ? NumberOf<int>(date) : std::nullopt;
    return v && *v / 10000 >= 1980 && *v / 100 % 100 >= 1 && *v / 100 % 100 <= 12 && *v % 100 >= 1 &&
           *v % 100 <= 31;
}

// PATH itself, or GSI's name inside it when it is a directory.
std::string OutputPath(const std::string& path, const std::string& gsiName)
{
    // With an error code, is_directory answers false for a path that does not exist yet instead of
    // throwing, so a new file's path comes back unchanged.
    std::error_code ec;
    return std::filesystem::is_directory(path, ec) ? (std::filesystem::path(path) / gsiName).string() : path;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps the line ends chosen by --eol; text mode on Windows would turn each LF
    // into CR LF.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so an error that shows up only then, such as a full disk, still
    // sets the stream's state before it is tested.
    out.close();
    if (!out) std::fprintf(stderr, "demgen: %s: cannot write the file\n", path.c_str());
    return static_cast<bool>(out);
}

// Nothing means that the file could not be opened; an empty file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc < 2) return UsageError("say what to write: tile, zip or nest");
    const std::string_view mode = argv[1];
    if (mode != "tile" && mode != "zip" && mode != "nest") return UsageError("unknown mode '" + std::string(mode) + "'");

    demgen::TileOptions options;
    std::optional<dem::DemProduct> product;
    // Stays empty until --classes is given, because the default depends on the product, which may
    // come later on the line.
    std::optional<demgen::ClassScheme> classes;
    std::string code, output, tiles;
    std::vector<std::string> inputs;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
        // Files to pack have no value after them, so they must be taken before the next argument
        // is read as one. A name that starts with "-" is treated as an option.
        if (mode == "nest" && arg.substr(0, 1) != "-") {
            inputs.emplace_back(arg);
            continue;
        }
        // From here on each option is followed by exactly one value, which the increment below
        // consumes.
        if (i + 1 >= argc) return UsageError("option '" + std::string(arg) + "' needs a value");
        const std::string_view value = argv[++i];
        if (arg == "-o") {
            output = value;
        } else if (mode == "nest") {
            return UsageError("nest takes only -o PATH and the files to pack");
        } else if (arg == "--product") {
            product = demgen::ProductOfName(value);
            if (!product) return UsageError("--product must be DEM5A, DEM5B, DEM5C, DEM10A, DEM10B or DEM1A");
        } else if (arg == "--code") {
            // The mode is part of the condition here and for --start and --tuples, so in the other
            // mode these options fall through to the unknown option error.
            code = value;
        } else if (arg == "--tiles" && mode == "zip") {
            tiles = value;
        } else if (arg == "--date") {
            if (!IsDate(value)) return UsageError("--date must be a date YYYYMMDD from 1980 on");
            options.Date = value;
        } else if (arg == "--datum") {
            if (value != "jgd2000" && value != "jgd2011" && value != "jgd2024")
                return UsageError("--datum must be jgd2000, jgd2011 or jgd2024");
            options.SrsName = "fguuid:" + std::string(value) + ".bl";
        } else if (arg == "--layout") {
            if (value != "classic" && value != "bom") return UsageError("--layout must be classic or bom");
            options.FileLayout = value == "bom" ? demgen::Layout::Bom : demgen::Layout::Classic;
        } else if (arg == "--encoding") {
            if (value != "utf-8" && value != "shift_jis") return UsageError("--encoding must be utf-8 or shift_jis");
            options.ShiftJis = value == "shift_jis";
        } else if (arg == "--eol") {
            if (value != "crlf" && value != "lf") return UsageError("--eol must be crlf or lf");
            options.CrLf = value == "crlf";
        } else if (arg == "--classes") {
            const std::string_view names[] = {"ground", "mixed", "bottom", "other"};
            const demgen::ClassScheme schemes[] = {demgen::ClassScheme::Ground, demgen::ClassScheme::Mixed,
                                                   demgen::ClassScheme::Bottom, demgen::ClassScheme::Other};
            for (int k = 0; k < 4; ++k)
                if (value == names[k]) classes = schemes[k];
            if (!classes) return UsageError("--classes must be ground, mixed, bottom or other");
        } else if (arg == "--seed") {
            const auto seed = NumberOf<std::uint64_t>(value);
            if (!seed) return UsageError("--seed must be a non-negative integer");
            options.Seed = *seed;
        } else if (arg == "--sea") {
            const auto sea = NumberOf<double>(value);
            // Written as a negated range so that "nan", which from_chars accepts, is refused too:
            // every comparison with it is false.
            if (!sea || !(*sea >= 0.0 && *sea <= 1.0)) return UsageError("--sea must be a fraction from 0 to 1");
            // Rounded, not truncated, so that a product just below a whole number does not lose
            // one part: 0.1 gives 100000.
            options.SeaPartsPerMillion = std::llround(*sea * 1e6);
        } else if (arg == "--start" && mode == "tile") {
            const std::vector<std::string_view> xy = Split(value);
            const auto x = xy.size() == 2 ? NumberOf<int>(xy[0]) : std::nullopt;
            const auto y = xy.size() == 2 ? NumberOf<int>(xy[1]) : std::nullopt;
            if (!x || !y || *x < 0 || *y < 0) return UsageError("--start must be X,Y, two whole numbers");
            options.Start = std::make_pair(*x, *y);
        } else if (arg == "--tuples" && mode == "tile") {
            const auto n = NumberOf<std::int64_t>(value);
            if (!n || *n < 0) return UsageError("--tuples must be a non-negative integer");
            options.Tuples = *n;
        } else {
            return UsageError("unknown option '" + std::string(arg) + "' for " + std::string(mode));
        }
    }
    if (output.empty()) return UsageError("-o PATH is required");
    // Tested after the loop because --layout and --encoding may come in either order. TileXml
    // would throw for this pair.
    if (options.ShiftJis && options.FileLayout == demgen::Layout::Bom)
        return UsageError("--layout bom is UTF-8's newer layout: Shift_JIS has no byte order mark");

    if (mode == "nest") {
        if (inputs.empty()) return UsageError("nest needs the files to pack");
        std::vector<demgen::ZipEntry> entries;
        for (const std::string& input : inputs) {
            auto bytes = ReadFile(input);
            if (!bytes) {
                std::fprintf(stderr, "demgen: %s: cannot read the file\n", input.c_str());
                return 1;
            }
            // Only the file name is kept, so inputs from different directories all land at the
            // root of the archive.
            entries.push_back({std::filesystem::path(input).filename().string(), std::move(*bytes)});
        }
        try {
            // The path is used as given, since a nest has no GSI name to put inside a directory.
            // The date is the default one, as nest refuses --date, so the same files give the same
            // archive on any day.
            demgen::WriteZip(output, entries, options.Date);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "demgen: %s\n", e.what());
            return 1;
        }
        return 0;
    }

    if (!product) return UsageError("--product is required");
    options.Product = *product;
    // DEM5A is left out on purpose of the test: it gets the Ground default, like the 10 m and 1 m
    // products.
    const bool fiveMetre = *product == dem::DemProduct::Dem5B || *product == dem::DemProduct::Dem5C;
    options.Classes = classes.value_or(fiveMetre ? demgen::ClassScheme::Mixed : demgen::ClassScheme::Ground);

    if (mode == "tile") {
        // TileXml requires a tile code of the product, so this must come before it.
        if (!demgen::IsTileCode(*product, code))
            return UsageError("--code must be the mesh code of one of the product's tiles (8 digits; 10 m: 6)");
        options.Code = code;
        const auto grid = demgen::GridOfProduct(*product);
        // The upper bounds need the product's grid, so they wait until here; negative values were
        // refused during parsing. For DEM5A the last cell allowed is 224,149.
        if (options.Start && (options.Start->first >= grid.Columns || options.Start->second >= grid.Rows))
            return UsageError("--start lies outside the tile's grid");
        const std::string path = OutputPath(output, demgen::TileFileName(options));
        return WriteFile(path, demgen::TileXml(options)) ? 0 : 1;
    }

    // zip: the tiles of one mesh, named as GSI names them.
    const std::vector<std::string> all = demgen::TileCodesIn(*product, code);
    // The mesh code is checked through its first child: for DEM5A, 523874 is accepted because the
    // tile code made from it is valid.
    if (!demgen::IsTileCode(*product, all.front()))
        return UsageError("--code must be the mesh code one level above the product's tiles");
    std::vector<std::string> chosen;
    if (tiles.empty()) {
        chosen = all;
    } else {
        for (const std::string_view t : Split(tiles)) {
            // Each part is joined to the mesh code and checked as a whole: 523874 and "01" give
            // 52387401, while "1" gives only seven digits and is refused.
            if (!demgen::IsTileCode(*product, code + std::string(t)))
                return UsageError("--tiles must list the last two digits of tile codes, e.g. 00,01");
            chosen.push_back(code + std::string(t));
        }
    }
    std::vector<demgen::ZipEntry> entries;
    // Only the code changes from one tile to the next; the seed and the other options stay the
    // same, so neighbouring tiles fit together.
    for (const std::string& c : chosen) {
        options.Code = c;
        // By default, tiles without a height are left out, as GSI serves none. A tile named in
        // --tiles is written even when it is all sea.
        if (tiles.empty()) {
            if (auto xml = demgen::TileXmlWithHeights(options)) entries.push_back({demgen::TileFileName(options), std::move(*xml)});
        } else {
            entries.push_back({demgen::TileFileName(options), demgen::TileXml(options)});
        }
    }
    try {
        demgen::WriteZip(OutputPath(output, demgen::ArchiveFileName(*product, code)), entries, options.Date);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
