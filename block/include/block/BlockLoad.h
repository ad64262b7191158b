// One load of a file into a slot of the store, as the viewer and the converter
// drive it, whatever the file's format: the file is read and decoded into
// buffers of the load's own, the slot is prepared, then the grid is converted
// row by row from the south, so a caller can redraw and keep its window alive
// in between.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Error.h"

namespace korvale::block {

class BlockLoad {
public:
    virtual ~BlockLoad() = default;

    /// The most memory the load takes: its read and its block in the store
    /// (MemoryNeed.h), known before Read, so that it can be reserved first.
    /// May read a little of the file (a tile's metadata); touches no store,
    /// so it may run on a worker thread. Throws base::Error as Read does.
    virtual std::uint64_t MemoryNeed() = 0;
    /// Reads and decodes the file into buffers of the load's own. Touches no
    /// store, so it may run on a worker thread while the store's thread goes
    /// on. Throws base::Error naming the file.
    virtual void Read() = 0;
    /// Asks a Read running on another thread to end soon; it then throws
    /// base::Error (ReadStopped). May be called from any thread. A load whose
    /// Read is always quick may ignore it.
    virtual void StopReading() noexcept {}
    /// Prepares the slot from what Read found (Read first if it has not run):
    /// info lines, outline, the block's arrays at their final size, the scene
    /// center. Throws base::Error; what was written until then stays.
    virtual void Start() = 0;
    /// Converts the next grid row (south to north) into the slot. True when a
    /// row was converted, false when none was left (or Start has not
    /// succeeded). Throws base::Error; the rows before stay.
    virtual bool ConvertNextRow() = 0;

    virtual bool Finished() const = 0;
    /// Grid rows of the block (0 before Start).
    virtual int RowCount() const = 0;
    virtual int RowsDone() const = 0;
    /// The info lines that head the listing, CP932 bytes.
    virtual const std::vector<std::string>& InfoLines() const = 0;
    /// The path as the caller gave it (UTF-8).
    virtual const std::string& Path() const = 0;
    /// What the user should be told beside the listing (UTF-8), for instance
    /// rows that the file shows to be left out; empty when there is nothing.
    virtual std::string Notice() const { return {}; }
};

}  // namespace korvale::block
