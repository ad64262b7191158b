// A folder of tiles, OUT/{z}/{x}/{y}.png|webp, each file written whole
// through the atomic writer as its tile comes, and metadata.json beside them
// last, once every tile is in place. A set given up (no Finish, or one that
// failed) removes the tiles it wrote and the folders it made, so a failed
// run leaves no partial set behind; the ids are kept for that (8 bytes a
// tile).
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Sinks.h"
#include "TileRules.h"
#include "base/Error.h"
#include "base/OutputFile.h"
#include "base/Utf8Path.h"

namespace korvale::tiles {

namespace {

namespace fs = std::filesystem;
using base::Error;
using base::MessageId;

[[noreturn]] void Fail(const fs::path& path, MessageId id, int error = 0)
{
    throw base::Error(base::Utf8OfPath(path), id, {}, error);
}

class DirectorySink final : public TileSink {
public:
    DirectorySink(const fs::path& path, TileFormat format, const TileSetInfo& info)
        : m_root(path), m_format(format), m_info(info)
    {
        const fs::path parent = m_root.parent_path().empty() ? fs::path(".") : m_root.parent_path();
        std::error_code ec;
        if (!fs::is_directory(parent, ec)) Fail(m_root, MessageId::DirectoryMissing);
        MakeDirectory(m_root, m_root);
    }

    ~DirectorySink() override
    {
        if (m_done) return;
        std::error_code ignored;
        for (const std::uint64_t id : m_written) fs::remove(TilePath(TileOfId(id)), ignored);
        // Innermost first; a folder that holds anything else stays.
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) fs::remove(*it, ignored);
    }

    void Add(const TileId& key, std::string_view bytes) override
    {
        const fs::path path = TilePath(key);
        {
            // The folders are made before any tile of theirs is written; the
            // files themselves are written side by side.
            const std::lock_guard lock(m_mutex);
            CheckOpen(m_finished);
            CheckTile(m_info, key, bytes);
            if (m_columns.insert({key.Zoom, key.X}).second) {
                try {
                    MakeDirectory(path.parent_path().parent_path(), path);
                    MakeDirectory(path.parent_path(), path);
                } catch (...) {
                    m_columns.erase({key.Zoom, key.X});
                    throw;
                }
            }
            m_written.push_back(TileIdOf(key));
        }
        base::WriteFileAtomically(path, bytes);
    }

    void Finish() override
    {
        CheckOpen(m_finished);
        m_finished = true;
        std::vector<std::uint64_t> ids = m_written;
        std::sort(ids.begin(), ids.end());
        CheckSortedIds(ids);
        base::WriteFileAtomically(m_root / "metadata.json", TileSetJson(m_info, m_format));
        m_done = true;
    }

private:
    fs::path TilePath(const TileId& key) const
    {
        return m_root / std::to_string(key.Zoom) / std::to_string(key.X) /
               (std::to_string(key.Y) + "." + FormatName(m_format));
    }

    // The folder, made unless it is there; an error names `about`.
    void MakeDirectory(const fs::path& dir, const fs::path& about)
    {
        std::error_code ec;
        if (fs::create_directory(dir, ec)) {
            m_made.push_back(dir);
            return;
        }
        if (ec) Fail(about, MessageId::CannotCreate, ec.value());
        if (!fs::is_directory(dir, ec)) Fail(about, MessageId::CannotCreate, ENOTDIR);
    }

    fs::path m_root;
    TileFormat m_format;
    TileSetInfo m_info;
    std::mutex m_mutex;                       // Add's bookkeeping, from several threads
    std::set<std::pair<int, int>> m_columns;  // folders z/x known to be there
    std::vector<fs::path> m_made;                       // in the order they were made
    std::vector<std::uint64_t> m_written;
    bool m_finished = false;
    bool m_done = false;
};

}  // namespace

std::unique_ptr<TileSink> OpenTileDirectory(const fs::path& path, TileFormat format, const TileSetInfo& info)
{
    return std::make_unique<DirectorySink>(path, format, info);
}

}  // namespace korvale::tiles
