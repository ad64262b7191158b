// Writing outputs whole or not at all: the new file is written beside the
// target, flushed, renamed over it with the old file's mode and the directory
// flushed, so no failure, kill or power cut leaves a truncated or
// half-replaced file. A batch of outputs into one directory may flush the
// directory once at its end instead of after each file (DirectoryFlush): a
// power cut before that flush can then cost the renames since the last one,
// each such output being its old file (or none) again, never a part of the
// new one. On Linux it has no name until it is complete (a killed
// writer leaves nothing); elsewhere, and for what a library writes by path,
// a short hidden one (".korvale-XXXXXXXX.tmp").
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "base/InputFile.h"

namespace korvale::base {

/// When a commit flushes the directory that holds the target: at once (a
/// file written alone: the viewer's exports), or by the caller once for a
/// whole batch (FlushDirectoryOf), which saves a flush per file.
enum class DirectoryFlush { EachFile, ByCaller };

/// Puts target's directory entries on disk (the renames of a batch committed
/// with DirectoryFlush::ByCaller). Throws Error (CannotFlushDirectory) naming
/// target; file systems that cannot flush a directory pass.
void FlushDirectoryOf(const std::filesystem::path& target);

/// The new content of target, written through a descriptor, put in place by
/// Commit. Dropped when the object goes without a successful Commit.
class AtomicFile {
public:
    /// Creates the new file in target's directory. Throws Error naming
    /// target: DirectoryMissing, or CannotCreate with the system's reason.
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    /// Appends the bytes. Throws Error (CannotWrite).
    void Write(std::string_view bytes);
    /// Writes the bytes over those at offset, written before (a file's header
    /// that points at what follows it); later writes still append. Throws
    /// Error (CannotWrite).
    void WriteAt(std::uint64_t offset, std::string_view bytes);
    /// Flushes the file, gives it the mode of the file it replaces, renames it
    /// over target and flushes the directory (as flush says). Throws Error
    /// (CannotWrite, CannotReplace, CannotFlushDirectory); target is as it was
    /// unless only the directory's flush failed.
    void Commit(DirectoryFlush flush = DirectoryFlush::EachFile);
    /// The descriptor the bytes go to, for a writer that places them itself
    /// (pwrite, copy_file_range); -1 after Commit.
    int Descriptor() const noexcept { return m_fd; }

private:
    std::filesystem::path m_target;
    std::filesystem::path m_named;  // empty while the file has no name, and once it is target
    int m_fd = -1;
    int m_scratchSlot = -1;  // m_named among the files a signal removes
};

/// A hidden scratch file beside target, for what a library writes by path
/// (GDAL): ".korvale-XXXXXXXX.tmp", a name that says whose it is and keeps
/// its length whatever the target's. The caller fills Path(), then commits
/// it (the same steps as AtomicFile::Commit) or lets it go, which removes it
/// together with every file beside it whose name starts with its own (the
/// side files a writer adds, such as GDAL's overviews). While it has its name
/// a SIGINT or SIGTERM removes it and its side files at once (Stop.h); a
/// SIGKILL leaves them, under names that start with ".korvale-".
class ScratchFile {
public:
    /// Creates an empty file of a hidden name in target's directory. Throws
    /// Error as AtomicFile does.
    explicit ScratchFile(std::filesystem::path target);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    /// Where to write: ".korvale-XXXXXXXX.tmp" in target's directory.
    const std::filesystem::path& Path() const noexcept { return m_path; }
    /// Puts the file in target's place as AtomicFile::Commit does. The caller
    /// has closed it. Throws Error naming target.
    void Commit(DirectoryFlush flush = DirectoryFlush::EachFile);
    /// Removes the file and its side files now (the destructor does it
    /// otherwise).
    void Abandon() noexcept;

private:
    std::filesystem::path m_target;
    std::filesystem::path m_path;
    int m_scratchSlot = -1;
    bool m_done = false;
};

/// Runs write(path) on a ScratchFile beside target and commits it: target is
/// replaced whole, or, when write or the commit throws, left as it was with
/// nothing beside it.
void WriteByPathAtomically(const std::filesystem::path& target,
                           const std::function<void(const std::filesystem::path& path)>& write,
                           DirectoryFlush flush = DirectoryFlush::EachFile);

/// Writes every byte to the descriptor, in pieces the system takes, again
/// after an interruption; 0 or the errno value of the failure (EIO for a
/// write that took nothing).
int WriteAllBytes(int fd, std::string_view bytes) noexcept;

/// Replaces target with the bytes through AtomicFile, whole or not at all.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         DirectoryFlush flush = DirectoryFlush::EachFile);

/// Makes a write beyond the process's file size limit (ulimit -f) fail with
/// "File too large" instead of killing the process with SIGXFSZ. Each
/// program calls it once at start-up; nothing on Windows, which has no such
/// limit.
void ReportFileSizeLimitAsError();

/// The files a run reads, so that none of its outputs replaces one of them.
class InputSet {
public:
    /// Adds a file the run reads (as its identity, links followed, and as its
    /// FileKey).
    void Add(const std::filesystem::path& input);
    /// True when target is one of the inputs: the same file (the target
    /// itself, not what a link of that name leads to, since an output replaces
    /// the link) or the same path.
    bool Holds(const std::filesystem::path& target) const;
    /// Throws Error (OutputIsInput) naming target when Holds(target).
    void Check(const std::filesystem::path& target) const;

private:
    std::set<FileIdentity> m_identities;
    std::set<std::filesystem::path> m_keys;
};

}  // namespace korvale::base
