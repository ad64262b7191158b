// An MBTiles 1.3 database. SQLite writes by path, so the database is built in
// a hidden scratch file beside the target, journal off, in one transaction,
// and renamed over the target once complete; every failure removes it. The
// tiles wait in the spill until Finish inserts them in tile-id order and only
// then builds the unique index, so the same tiles make the same bytes
// whatever order they came in (same SQLite version, fixed page size, no
// time stamps anywhere).
#include <sqlite3.h>

#include <string>
#include <utility>

#include "Sinks.h"
#include "SpillingSink.h"
#include "base/Error.h"
#include "base/OutputFile.h"
#include "base/Utf8Path.h"

namespace korvale::tiles {

namespace {

namespace fs = std::filesystem;

// SQLite's page cache while the database is built, in KiB (the index is
// built from a sort that spills to SQLite's own unnamed temporary files).
constexpr int CacheKiB = 64 * 1024;

// "MPBX", the application id registered for MBTiles.
constexpr long ApplicationId = 0x4d504258;

class Database {
public:
    Database(const fs::path& file, const fs::path& target) : m_target(target)
    {
        const int rc = sqlite3_open_v2(base::Utf8OfPath(file).c_str(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) Fail();
    }
    ~Database()
    {
        sqlite3_finalize(m_statement);
        sqlite3_close_v2(m_db);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(const std::string& sql)
    {
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
    }

    /// The statement that Bind and Run use from now on.
    void Prepare(const char* sql)
    {
        sqlite3_finalize(std::exchange(m_statement, nullptr));
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_statement, nullptr) != SQLITE_OK) Fail();
    }
    void Bind(int index, sqlite3_int64 value)
    {
        if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) Fail();
    }
    void BindText(int index, std::string_view text)
    {
        if (sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK)
            Fail();
    }
    void BindBlob(int index, std::string_view bytes)
    {
        if (sqlite3_bind_blob64(m_statement, index, bytes.data(), bytes.size(), SQLITE_STATIC) != SQLITE_OK) Fail();
    }
    void Run()
    {
        if (sqlite3_step(m_statement) != SQLITE_DONE) Fail();
        sqlite3_reset(m_statement);
    }

    void Close()
    {
        sqlite3_finalize(std::exchange(m_statement, nullptr));
        if (sqlite3_close(m_db) != SQLITE_OK) Fail();
        m_db = nullptr;
    }

private:
    // With the system's reason when SQLite met one (a full disk, a size limit).
    [[noreturn]] void Fail()
    {
        const int error = m_db != nullptr ? sqlite3_system_errno(m_db) : 0;
        throw base::Error(base::Utf8OfPath(m_target), base::MessageId::CannotWrite, {}, error);
    }

    fs::path m_target;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

// SQLite's files beside the database, should it make any.
struct SidecarsRemoved {
    fs::path Database;
    ~SidecarsRemoved()
    {
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            std::error_code ignored;
            fs::remove(fs::path(Database).concat(suffix), ignored);
        }
    }
};

class MbTilesSink final : public SpillingSink {
public:
    MbTilesSink(const fs::path& path, TileFormat format, const TileSetInfo& info) : SpillingSink(path, format, info)
    {
    }

private:
    void Write(std::vector<SpilledTile>& tiles) override
    {
        base::ScratchFile scratch(Path());
        const SidecarsRemoved sidecars{scratch.Path()};
        Database db(scratch.Path(), Path());
        db.Exec("PRAGMA page_size = 4096; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -" + std::to_string(CacheKiB) +
                "; PRAGMA application_id = " + std::to_string(ApplicationId) + ";");
        db.Exec("BEGIN; CREATE TABLE metadata (name TEXT, value TEXT);"
                "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);");
        const TileSetInfo& info = Info();
        const TileBounds& b = info.Bounds;
        // In the order of their names, as the index keeps them.
        const std::pair<const char*, std::string> rows[] = {
            {"attribution", info.Attribution},
            {"bounds", FormatCoordinate(b.West) + "," + FormatCoordinate(b.South) + "," + FormatCoordinate(b.East) +
                           "," + FormatCoordinate(b.North)},
            {"center", FormatCoordinate(info.CenterLongitude) + "," + FormatCoordinate(info.CenterLatitude) + "," +
                           std::to_string(info.CenterZoom)},
            {"description", info.Description},
            {"encoding", info.Encoding},
            {"format", FormatName(Format())},
            {"maxzoom", std::to_string(info.MaxZoom)},
            {"minzoom", std::to_string(info.MinZoom)},
            {"name", info.Name},
            {"type", "baselayer"},
        };
        db.Prepare("INSERT INTO metadata (name, value) VALUES (?1, ?2)");
        for (const auto& [name, value] : rows) {
            db.BindText(1, name);
            db.BindText(2, value);
            db.Run();
        }
        db.Prepare("INSERT INTO tiles (zoom_level, tile_column, tile_row, tile_data) VALUES (?1, ?2, ?3, ?4)");
        std::string bytes;
        for (const SpilledTile& tile : tiles) {
            Spill().Read(tile, bytes);
            const TileId key = TileOfId(tile.Id);
            // Rows count from the south (TMS).
            const sqlite3_int64 row = (sqlite3_int64{1} << key.Zoom) - 1 - key.Y;
            db.Bind(1, key.Zoom);
            db.Bind(2, key.X);
            db.Bind(3, row);
            db.BindBlob(4, bytes);
            db.Run();
        }
        db.Exec("CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row);"
                "CREATE UNIQUE INDEX name ON metadata (name); COMMIT;");
        db.Close();
        scratch.Commit();
    }
};

}  // namespace

std::unique_ptr<TileSink> OpenMbTiles(const fs::path& path, TileFormat format, const TileSetInfo& info)
{
    return std::make_unique<MbTilesSink>(path, format, info);
}

}  // namespace korvale::tiles
