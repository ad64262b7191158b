// Reading an input safely, the one way every reader opens one (the
// catalogue, the loaders, the DEM reader and its zips): a file is opened
// without waiting and read only when the opened descriptor is a regular file,
// so a FIFO or a device put where an input was found is refused at once, with
// nothing to change between check and read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/Error.h"

namespace korvale::base {

/// Which file a path reaches, whatever it is called: the device and the
/// file's number on it (on Windows the volume serial and the file index).
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t File = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

/// The identity of what path names: of the file a symbolic link leads to when
/// followLinks, else of the link itself. Nothing when it cannot be found out.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path, bool followLinks);

/// An input file open for reading.
class InputFile {
public:
    /// Opens path (links followed) without blocking and checks that it is a
    /// regular file. Throws Error naming the path (as UTF-8): CannotOpen
    /// with the system's reason, or NotARegularFile.
    explicit InputFile(const std::filesystem::path& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /// Reads up to size bytes into buffer; fewer only at the end of the file,
    /// 0 there. Throws Error (CannotRead).
    std::size_t Read(char* buffer, std::size_t size);
    /// Reads up to size bytes from offset into buffer, not moving the
    /// position Read reads from; fewer only at the end of the file. Several
    /// threads may read at once. Throws Error (CannotRead).
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const;

    /// The path as messages name it (UTF-8).
    const std::string& Name() const noexcept { return m_path; }
    /// The identity of the opened file.
    FileIdentity Identity() const noexcept { return m_identity; }

    /// Hands the descriptor over to the caller (a reader of its own, such as
    /// fdopen for libzip), which closes it; the object then holds none.
    int ReleaseDescriptor() noexcept;

private:
    std::string m_path;  // UTF-8, for messages
    int m_fd = -1;
    FileIdentity m_identity;
};

/// The first maxBytes bytes of the file, or all of a shorter one, read
/// through InputFile (so with its checks and errors).
std::string ReadFileHead(const std::filesystem::path& path, std::size_t maxBytes);

/// The whole file, read through InputFile in pieces of a megabyte. Throws
/// Error naming the path as InputFile does, OutOfMemory for a file that does
/// not fit in memory, and ReadStopped when *stopRequest became true on the
/// way (it may be null) or the process was asked to stop (Stop.h).
std::string ReadWholeFile(const std::filesystem::path& path, const std::atomic<bool>* stopRequest = nullptr);

}  // namespace korvale::base
