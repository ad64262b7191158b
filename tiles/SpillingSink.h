// The part the two single-file containers share: tiles checked and spilled
// as they come, and handed to the container sorted by id when the set is
// finished.
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "TileRules.h"
#include "TileSpill.h"
#include "tiles/TileSink.h"

namespace korvale::tiles {

class SpillingSink : public TileSink {
public:
    void Add(const TileId& key, std::string_view bytes) final
    {
        const std::lock_guard lock(m_mutex);
        CheckOpen(m_finished);
        CheckTile(m_info, key, bytes);
        m_spill.Add(TileIdOf(key), bytes);
    }

    void Finish() final
    {
        CheckOpen(m_finished);
        m_finished = true;
        Write(m_spill.SortedTiles());
    }

protected:
    SpillingSink(const std::filesystem::path& path, TileFormat format, const TileSetInfo& info)
        : m_path(path), m_format(format), m_info(info), m_spill(path)
    {
    }

    /// Writes the container from the tiles, sorted by id, no id twice.
    virtual void Write(std::vector<SpilledTile>& tiles) = 0;

    const std::filesystem::path& Path() const noexcept { return m_path; }
    TileFormat Format() const noexcept { return m_format; }
    const TileSetInfo& Info() const noexcept { return m_info; }
    TileSpill& Spill() noexcept { return m_spill; }

private:
    std::filesystem::path m_path;
    TileFormat m_format;
    TileSetInfo m_info;
    std::mutex m_mutex;  // Add's, from several threads
    TileSpill m_spill;
    bool m_finished = false;
};

}  // namespace korvale::tiles
