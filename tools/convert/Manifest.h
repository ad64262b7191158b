// What makes a re-run skip an output that is up to date: a manifest beside
// the outputs (korvale-manifest.tsv in the output directory) that records,
// for each output written, its SHA-256, what shaped it (the options that
// change its bytes) and every input that fed it as its path, size,
// modification time and SHA-256. An output is up to date when its file
// still has its recorded hash, its options are the run's and every input is
// as recorded: the same size and time, or else the same content. The
// manifest is written whole (base's atomic writer) when the run ends or
// stops, its records sorted by output, so it is the same for any --jobs and
// for the parts of a sharded run joined.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvale::convert {

inline constexpr std::string_view ManifestName = "korvale-manifest.tsv";

/// The SHA-256 of bytes or of a file's content, as 64 lower-case hex digits.
std::string Sha256Of(std::string_view bytes);
/// Throws base::Error naming the file when it cannot be read.
std::string Sha256OfFile(const std::filesystem::path& path);

/// A file as the manifest knows it.
struct Fingerprint {
    std::uint64_t Size = 0;
    std::int64_t Time = 0;  // modification time, nanoseconds since 1970
    std::string Hash;
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

struct ManifestInput {
    std::string Path;  // as the run's messages name it
    Fingerprint File;  // of the file read (a tile's archive)
};

struct ManifestRecord {
    std::string Output;  // the output's file name in the directory
    std::string Hash;
    std::string Options;
    std::vector<ManifestInput> Inputs;
};

/// The size and modification time of a file; nothing when it is not there.
std::optional<Fingerprint> StatOf(const std::filesystem::path& path);

class Manifest {
public:
    /// The manifest in dir, or an empty one when there is none (or it is of
    /// another version, or unreadable: then every output is made again).
    explicit Manifest(const std::filesystem::path& dir);
    /// The records of text in the manifest's format; nothing when it is not.
    static std::optional<std::vector<ManifestRecord>> Parse(std::string_view text);

    /// Whether output (a file name in the directory) is up to date: recorded
    /// with these options and these inputs (path, file read), each file as
    /// recorded, and the output's file still of its hash. Any thread.
    bool UpToDate(const std::string& output, const std::string& options,
                  const std::vector<std::pair<std::string, std::filesystem::path>>& inputs);

    /// Records an output written (or found up to date) now. Any thread.
    void Record(const std::string& output, const std::string& hash, const std::string& options,
                const std::vector<std::pair<std::string, std::filesystem::path>>& inputs);

    /// Learns ahead what Record will need of the file that input (as the
    /// run's messages name it) reads for output, on the caller's thread: the
    /// run's workers read their inputs' files while the outputs are recorded
    /// in order. Any thread; a file is read once however many ask.
    void Prepare(const std::string& output, const std::string& input, const std::filesystem::path& file);

    /// Writes the manifest into dir when it holds any record or one was there:
    /// the records of this run, and those of the outputs it did not touch.
    /// Throws base::Error naming the file.
    void Save() const;

    /// The manifest's text of records, sorted by output.
    static std::string TextOf(const std::vector<ManifestRecord>& records);

private:
    // What the run learnt of an input file, found once however many outputs read it.
    Fingerprint FingerprintOf(const std::filesystem::path& file, const Fingerprint* recorded);

    std::filesystem::path m_dir;
    bool m_existed = false;
    mutable std::mutex m_mutex;
    std::map<std::string, ManifestRecord> m_old, m_new;
    // The old records' inputs by output and input (as RecordedKey makes them).
    std::map<std::string, const Fingerprint*> m_recorded;
    // Each file's fingerprint, or its reading in progress on another thread.
    std::map<std::filesystem::path, std::shared_future<Fingerprint>> m_files;
};

}  // namespace korvale::convert
