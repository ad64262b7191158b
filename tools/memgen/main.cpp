// memgen: writes a valid synthetic mesh file for one 1:25,000 sheet, for the
// samples and the tests. The same arguments give the same bytes everywhere.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "base/Cp932.h"
#include "memgen/Sheet.h"
#include "mesh/MeshFormat.h"

namespace {

// The defaults named here are also set in SheetOptions and in main, where 0.1 is held as 100000
// parts per million, so a change to one must be made in the other.
constexpr const char* Usage =
    "Usage: memgen [--rows N] [--seed S] [--name TEXT] [--sea FRACTION]\n"
    "              [--sea-north N] [--sea-south N] [--omit-sea-rows] --code MESHCODE -o FILE\n"
    "\n"
    "Writes a synthetic elevation mesh file (.mem) for the 1:25,000 sheet of a\n"
    "6-digit second-level mesh code: 5' of latitude by 7'30\" of longitude,\n"
    "200 columns, heights in tenths of a metre, sea points as -9999, CR LF lines.\n"
    "The landscape depends only on the seed and the position, so the sheets of\n"
    "one seed fit together. The header holds the fields of a real sheet (years,\n"
    "point counts, a flag per row), so GDAL reads the file too.\n"
    "\n"
    "  --code MESHCODE  sheet code pquvrw (r and w 0 to 7), e.g. 533945\n"
    "  -o FILE          the file to write\n"
    "  --rows N         grid rows, 1 to 999 (default 200)\n"
    "  --seed S         landscape seed, a non-negative integer (default 1)\n"
    "  --name TEXT      region name, UTF-8, written as Shift-JIS in 20 bytes (default 合成地形)\n"
    "  --sea FRACTION   share of the landscape under the sea, 0 to 1 (default 0.1)\n"
    "  --sea-north N    make the N northernmost rows all sea (default 0)\n"
    "  --sea-south N    make the N southernmost rows all sea (default 0)\n"
    "  --omit-sea-rows  leave out the records of all-sea rows, as real coastal sheets\n"
    "                   do: RowCount counts the records present, each keeps its number\n"
    "  --help           show this help\n";

// Callers return this result straight from main, so a bad command line ends with exit code 2,
// while a failed write ends with 1.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "memgen: %s\nTry 'memgen --help'.\n", message.c_str());
    return 2;
}

// Accepts digits alone: a sign, a blank or an empty text gives no value. Range limits are left to
// the callers.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text)
{
    // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so the loop can't
    // overflow. Leading zeros count towards the length.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

// "0", "0.25", ".5", "1" as parts per million; no locale, no floating point.
std::optional<std::int64_t> ParseFraction(std::string_view text)
{
    const std::size_t dot = text.find('.');
    // With no dot, substr(0, npos) takes the whole text. Either side of the dot may be empty, but
    // not both: "1." and ".5" pass, "." does not.
    const std::string_view whole = text.substr(0, dot);
    const std::string_view decimals = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (whole.empty() && decimals.empty()) return std::nullopt;
    std::int64_t ppm = 0;
    if (!whole.empty()) {
        const auto w = ParseUnsigned(whole);
        if (!w || *w > 1) return std::nullopt;
        ppm = static_cast<std::int64_t>(*w) * 1000000;
    }
    // The first decimal is worth 100000 parts, so "0.25" adds 2 x 100000 and 5 x 10000 to give
    // 250000. After six decimals scale is 0: further digits are still checked but add nothing, so
    // "0.1234567" gives 123456.
    std::int64_t scale = 100000;
    for (char c : decimals) {
        if (c < '0' || c > '9') return std::nullopt;
        ppm += (c - '0') * scale;
        scale /= 10;
    }
    // The whole part may be 1, so this is what turns away "1.5", which sums to 1500000.
    if (ppm > 1000000) return std::nullopt;
    return ppm;
}

}  // namespace

int main(int argc, char** argv)
{
    korvale::memgen::SheetOptions options;
    std::string output;
    // Held as UTF-8 and converted once after the loop, so the default and a given name take the
    // same path.
    std::string name = "合成地形";
    bool haveCode = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (arg == "--omit-sea-rows") {
            options.OmitSeaRows = true;
            continue;
        }
        // Names are checked before the value is fetched, so a mistyped last option is reported as
        // unknown, not as lacking a value. It also leaves -o as the sole case for the final else
        // below.
        if (arg != "--rows" && arg != "--seed" && arg != "--name" && arg != "--sea" && arg != "--sea-north" &&
            arg != "--sea-south" && arg != "--code" && arg != "-o")
            return UsageError("unknown option '" + std::string(arg) + "'");
        if (i + 1 >= argc) return UsageError("option '" + std::string(arg) + "' needs a value");
        // The next argument is taken as it stands, even if it begins with a dash. A repeated
        // option overwrites the earlier value.
        const std::string_view value = argv[++i];
        if (arg == "--rows") {
            const auto rows = ParseUnsigned(value);
            if (!rows || *rows < 1 || *rows > 999) return UsageError("--rows must be 1 to 999");
            options.Rows = static_cast<int>(*rows);
        } else if (arg == "--seed") {
            const auto seed = ParseUnsigned(value);
            if (!seed) return UsageError("--seed must be a non-negative integer");
            options.Seed = *seed;
        } else if (arg == "--name") {
            name = value;
        } else if (arg == "--sea") {
            const auto sea = ParseFraction(value);
            if (!sea) return UsageError("--sea must be a fraction from 0 to 1");
            options.SeaPartsPerMillion = *sea;
        } else if (arg == "--sea-north" || arg == "--sea-south") {
            const auto rows = ParseUnsigned(value);
            if (!rows || *rows > 999) return UsageError(std::string(arg) + " must be 0 to 999");
            (arg == "--sea-north" ? options.SeaRowsNorth : options.SeaRowsSouth) = static_cast<int>(*rows);
        } else if (arg == "--code") {
            // MeshFileBytes dereferences SheetOfCode's result without a test, so an invalid code
            // must be stopped here.
            if (!korvale::memgen::SheetOfCode(value))
                return UsageError("--code must be a 6-digit mesh code whose last two digits are 0 to 7");
            options.Code = value;
            haveCode = true;
        } else {
            output = value;
        }
    }
    if (!haveCode) return UsageError("--code is required");
    if (output.empty()) return UsageError("-o FILE is required");
    // Compared after the loop because --rows may follow the sea options. Each count is limited
    // separately, so the two bands may overlap.
    if (options.SeaRowsNorth > options.Rows || options.SeaRowsSouth > options.Rows)
        return UsageError("--sea-north and --sea-south must not exceed --rows");
    options.NameCp932 = korvale::base::Utf8ToCp932(name);

    const std::string bytes = korvale::memgen::MeshFileBytes(options);
    // Checked before the output is opened, so an existing file isn't truncated for a sheet with no
    // records. For example, --rows 10 --sea-north 5 --sea-south 5 --omit-sea-rows ends here.
    if (korvale::mesh::ReadMeshHeader(bytes).RowCount == 0)
        return UsageError("every row is sea and --omit-sea-rows leaves them all out: no record would remain");
    // Binary mode keeps the CR LF endings as built; text mode on Windows would expand each LF
    // again.
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test comes after it: a failed open, write or flush all
    // show in the stream state.
    out.close();
    if (!out) {
        std::fprintf(stderr, "memgen: %s: cannot write the file\n", output.c_str());
        return 1;
    }
    return 0;
}
