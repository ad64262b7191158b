// Tiles held on disk until their container is written: the bytes go to an
// unnamed scratch file beside the output as they come (buffered), and only
// 24 bytes per tile stay in memory (id, place in the scratch file, length,
// a hash of the bytes), so a national run's tiles need not fit in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvale::tiles {

struct SpilledTile {
    std::uint64_t Id = 0;      // TileIdOf
    std::uint64_t Offset = 0;  // in the scratch file
    std::uint32_t Length = 0;
    std::uint32_t Hash = 0;    // of the bytes; free for the container's use once sorted
};
static_assert(sizeof(SpilledTile) == 24);

/// The scratch file and the tiles in it. The file has no name where the
/// system allows (Linux), else a hidden one that is removed at once
/// (POSIX) or when it is closed (Windows); it goes with the object.
class TileSpill {
public:
    /// Makes the scratch file in target's directory. Throws base::Error
    /// naming target: DirectoryMissing, or CannotCreate.
    explicit TileSpill(const std::filesystem::path& target);
    ~TileSpill();
    TileSpill(const TileSpill&) = delete;
    TileSpill& operator=(const TileSpill&) = delete;

    /// Appends a tile. Throws base::Error naming the target (CannotWrite)
    /// when the scratch file cannot take it, std::length_error past 2^32 - 1
    /// tiles or a tile of 4 GiB.
    void Add(std::uint64_t id, std::string_view bytes);

    /// Every tile so far, sorted by id; the bytes all in the scratch file.
    /// Throws std::invalid_argument when an id came twice or none came.
    std::vector<SpilledTile>& SortedTiles();

    /// Reads a tile's bytes into out (replacing them). Throws base::Error
    /// naming the target (CannotWrite: the output cannot be made).
    void Read(const SpilledTile& tile, std::string& out);

private:
    void FlushBuffer();
    void WriteAll(std::string_view bytes);

    std::filesystem::path m_target;
    int m_fd = -1;
    std::uint64_t m_size = 0;  // bytes in the file and the buffer
    std::string m_buffer;
    std::vector<SpilledTile> m_tiles;
};

}  // namespace korvale::tiles
