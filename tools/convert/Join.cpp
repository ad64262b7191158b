/*
 * Picks one of three ways to join by looking at the parts on disk: JoinParts hands tile parts to
 * the terrain code and plain files to the GIS module, and merges directories itself. The directory
 * way first goes through the parts, gathering file names and manifest records and returning at the
 * first clash; only then does it create the output directory and copy. Failures come back as lines
 * in JoinOutcome, with Usage set when the arguments are at fault rather than the reading or
 * writing.
 */
#include "Join.h"

#include <algorithm>
#include <map>
#include <memory>
#include <system_error>

#include "Manifest.h"
#include "Tiles.h"
#include "base/InputFile.h"
#include "base/OutputFile.h"
#include "base/Stop.h"
#include "base/Utf8Path.h"
#include "gis/GisLoader.h"
#include "terrain/TerrainParts.h"
#include "tiles/TilePart.h"

namespace korvale::convert {

namespace fs = std::filesystem;

namespace {

// A part's own scratch files (a shard killed part way) are no outputs.
bool IsScratch(const std::string& name)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The manifest's own name has no leading dot and does not match, which is why JoinParts tests
    // for it separately.
    return name.rfind(".korvale-", 0) == 0;
}

// Copies through a buffer of 1 MiB, so memory use does not grow with the file. Errors and a
// requested stop leave as exceptions, which JoinParts catches for each file.
void CopyWhole(const fs::path& from, const fs::path& to)
{
    base::InputFile in(from);
    base::AtomicFile out(to);
    const std::unique_ptr<char[]> buffer(new char[1 << 20]);
    while (const std::size_t n = in.Read(buffer.get(), 1 << 20)) {
        // Asked before each chunk is written, so a stop takes effect within a large file and not
        // just between files.
        base::ThrowIfStopped(base::Utf8OfPath(to));
        out.Write({buffer.get(), n});
    }
    // Reached only after the last chunk; a stop or a read error leaves the function before it.
    out.Commit();
}

// The parts of a mosaic (the files its shards wrote) joined into the file out.
JoinOutcome JoinMosaicParts(const fs::path& out, const std::vector<fs::path>& parts)
{
    JoinOutcome outcome;
    std::error_code ec;
    // When out does not exist yet, equivalent sets ec and returns false, so the error is ignored
    // on purpose: a new output cannot be one of the parts.
    for (const fs::path& part : parts)
        if (fs::equivalent(part, out, ec)) {
            outcome.Errors.push_back(base::Utf8OfPath(out) + ": is one of the parts; not replaced");
            outcome.Usage = true;
            return outcome;
        }
    try {
        std::vector<std::string> paths;
        for (const fs::path& part : parts) paths.push_back(base::Utf8OfPath(part));
        gis::WriteOptions options;
        options.Threads = 0;  // every core
        const gis::Outcome joined = gis::LoadGisModule().JoinMosaic(paths, base::Utf8OfPath(out), options);
        if (!joined.Ok()) outcome.Errors.push_back(joined.Error);
        // A refusal of the parts is a usage error; another failure of the join leaves Usage false
        // and only adds its line.
        outcome.Usage = joined.PartsRefused;
    } catch (const std::exception& e) {
        outcome.Errors.emplace_back(e.what());
    }
    return outcome;
}

// The parts of a tile set, each a file that --tiles wrote with --shard.
JoinOutcome JoinTileParts(const fs::path& out, const std::vector<fs::path>& parts)
{
    JoinOutcome outcome;
    // Returns a copy of outcome, so a check can add its line, set Usage and leave the function in
    // one statement.
    const auto usage = [&](const std::string& line) {
        outcome.Errors.push_back(line);
        outcome.Usage = true;
        return outcome;
    };
    std::error_code ec;
    // The parts are checked before the join starts, so a wrong one is named while out is still
    // untouched.
    for (const fs::path& part : parts) {
        if (!tiles::IsTilePart(part))
            return usage(base::Utf8OfPath(part) + ": not a part of a tile set (a shard's --tiles output)");
        if (fs::equivalent(part, out, ec))
            return usage(base::Utf8OfPath(out) + ": is one of the parts; not replaced");
    }
    try {
        // Handlers are tried in order, so refused parts become a usage error first. The text of a
        // base::Error is used as it is, while other exceptions get the output's path put in front
        // to keep the "PATH: reason" form.
        terrain::JoinTerrainParts(parts, out, TileSetNameOf(out), &base::StopFlag());
    } catch (const terrain::PartsRefused& e) {
        return usage(e.what());
    } catch (const base::Error& e) {
        outcome.Errors.emplace_back(e.what());
    } catch (const std::exception& e) {
        outcome.Errors.push_back(base::Utf8OfPath(out) + ": " + e.what());
    }
    return outcome;
}

}  // namespace

JoinOutcome JoinParts(const fs::path& out, const std::vector<fs::path>& parts)
{
    // One tile part is enough to choose this way; JoinTileParts then names the first part that is
    // not one. This test must precede the one for regular files, since tile parts are files too
    // and would otherwise go to the mosaic join.
    if (std::any_of(parts.begin(), parts.end(), [](const fs::path& part) { return tiles::IsTilePart(part); }))
        return JoinTileParts(out, parts);
    // A mosaic's parts are files too; those of per-input outputs directories.
    if (std::all_of(parts.begin(), parts.end(), [](const fs::path& part) {
            // A path that cannot be examined counts as no regular file. One such part, or one
            // directory among files, sends the whole list on to the directory way, where the loop
            // refuses the part that is no directory.
            std::error_code ec;
            return fs::is_regular_file(part, ec);
        }))
        return JoinMosaicParts(out, parts);
    JoinOutcome outcome;
    const auto usage = [&](const std::string& line) {
        outcome.Errors.push_back(line);
        outcome.Usage = true;
        return outcome;
    };
    // Every file of every part, each in one part only.
    std::map<std::string, fs::path> files;  // name -> the part that holds it
    std::vector<ManifestRecord> records;
    // Kept apart from files because two manifests can record the same output even where just one
    // directory holds the file.
    std::map<std::string, std::string> recordedBy;
    for (const fs::path& part : parts) {
        const std::string partName = base::Utf8OfPath(part);
        std::error_code ec;
        if (!fs::is_directory(part, ec))
            return usage(partName + ": not a part of per-input outputs (a shard's --output-dir)");
        // A failed increment sets ec and ends the loop just as the end of the directory does; the
        // test after the loop tells the two apart, so a partly listed directory is not taken as
        // complete.
        for (fs::directory_iterator it(part, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = base::Utf8OfPath(it->path().filename());
            if (IsScratch(name)) continue;
            if (name == ManifestName) continue;
            if (!it->is_regular_file(ec))
                return usage(base::Utf8OfPath(it->path()) + ": not an output of a shard (a shard writes only files)");
            // emplace leaves an existing entry alone, so on a clash at->second still names the
            // part that held the file first.
            const auto [at, fresh] = files.emplace(name, part);
            if (!fresh)
                return usage(name + ": in both " + base::Utf8OfPath(at->second) + " and " + partName +
                             "; the parts of one run hold each output once");
        }
        if (ec) return usage(partName + ": cannot list: " + ec.message());
        const fs::path manifest = part / base::PathOfUtf8(std::string(ManifestName));
        // A part without a manifest is accepted: its files are copied and it adds no records.
        if (fs::is_regular_file(manifest, ec)) {
            std::optional<std::vector<ManifestRecord>> partRecords;
            try {
                partRecords = Manifest::Parse(base::ReadWholeFile(manifest));
            } catch (const std::exception& e) {
                // A manifest that cannot be read is a plain failure, whereas one that reads but
                // does not parse is a usage error.
                outcome.Errors.emplace_back(e.what());
                return outcome;
            }
            if (!partRecords) return usage(base::Utf8OfPath(manifest) + ": not a manifest this program reads");
            for (ManifestRecord& r : *partRecords) {
                const auto [at, fresh] = recordedBy.emplace(r.Output, partName);
                if (!fresh)
                    return usage(r.Output + ": recorded in both " + at->second + " and " + partName +
                                 "; the parts of one run hold each output once");
                // Moved only after the clash test, whose message still needs r.Output.
                records.push_back(std::move(r));
            }
        }
    }
    std::error_code ec;
    // The first change on disk. Its error is not fatal by itself: what counts is whether out is a
    // directory afterwards, and ec only supplies the reason.
    fs::create_directories(out, ec);
    if (!fs::is_directory(out)) {
        outcome.Errors.push_back(base::Utf8OfPath(out) + ": cannot use as the output directory" +
                                 (ec ? ": " + ec.message() : std::string()));
        return outcome;
    }
    for (const auto& [name, part] : files) {
        try {
            CopyWhole(part / base::PathOfUtf8(name), out / base::PathOfUtf8(name));
        } catch (const std::exception& e) {
            // One failed copy does not end the join, so the remaining files are still tried and
            // each failure gets its line. Only a requested stop returns here.
            outcome.Errors.emplace_back(e.what());
            if (base::StopRequested()) return outcome;
        }
    }
    // Without any records no manifest is written. TextOf sorts by output, so the order in which
    // the parts were given does not show in the text.
    if (!records.empty()) {
        try {
            base::WriteFileAtomically(out / base::PathOfUtf8(std::string(ManifestName)), Manifest::TextOf(records));
        } catch (const std::exception& e) {
            outcome.Errors.emplace_back(e.what());
        }
    }
    return outcome;
}

}  // namespace korvale::convert
