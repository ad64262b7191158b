/*
 * Decides whether outputs can be skipped by comparing the records of an earlier run with the files
 * as they are now. The constructor loads the old records through Parse; UpToDate and Record put
 * entries for this run into m_new, and Save merges both sets through TextOf. FingerprintOf reads
 * each input file at most once per Manifest and shares the result between threads. The mutex
 * guards the maps but is not held while files are read, which relies on m_old staying unchanged
 * after construction.
 */
#include "Manifest.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <system_error>

#include "base/InputFile.h"
#include "base/OutputFile.h"
#include "base/Utf8Path.h"

namespace korvale::convert {

namespace fs = std::filesystem;

namespace {

// Parse compares this line whole, newline included, and gives nothing for any other beginning.
constexpr std::string_view Header = "# korvale-convert manifest 1\n";

// Reads exactly SHA256_DIGEST_SIZE bytes and writes two digits for each, high half first: byte 167
// gives 10 and 7, so "a7".
std::string Hex(const std::uint8_t* digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < SHA256_DIGEST_SIZE; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

// Tabs, line ends and backslashes in a path written as \t, \n, \r and \\.
std::string Escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        // Tabs and newlines separate fields and lines in the manifest, so a raw one in a path
        // would split its record. The backslash is escaped as well so that Unescaped can reverse
        // the text without ambiguity.
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

// The inverse of Escaped. Gives nothing for a backslash at the end or before an unknown letter;
// the optional keeps that apart from a valid empty text.
std::optional<std::string> Unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return {};
        switch (text[i]) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: return {};
        }
    }
    return out;
}

// Keeps empty fields: "a", two tabs and "b" give three fields. An empty line gives one empty
// field, so f[0] in Parse always exists. The views point into the line's text, which must outlive
// them.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t tab = line.find('\t', from);
        // At the last field tab is npos, and substr cuts the huge length down to the rest of the
        // line.
        fields.push_back(line.substr(from, tab - from));
        if (tab == std::string_view::npos) return fields;
        from = tab + 1;
    }
}

// The whole text must be the number: "12x" stops early at x and fails, as do empty text and values
// that do not fit Number.
template <typename Number>
bool ReadNumber(std::string_view text, Number& n)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::string RecordedKey(const std::string& output, const std::string& input)
{
    // The separator keeps pairs apart that would otherwise join alike, such as "ab" with "c" and
    // "a" with "bc". It is built as a string of length 1 because a "\0" literal would append
    // nothing.
    return output + std::string(1, '\0') + input;  // no file name holds a NUL
}

}  // namespace

std::string Sha256Of(std::string_view bytes)
{
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
    return Hex(digest);
}

// Hashes in chunks of up to 1 MiB, which gives the same digest as Sha256Of on the whole content
// without holding the file in memory.
std::string Sha256OfFile(const fs::path& path)
{
    base::InputFile file(path);
    sha256_ctx ctx;
    sha256_init(&ctx);
    const std::unique_ptr<char[]> buffer(new char[1 << 20]);
    while (const std::size_t n = file.Read(buffer.get(), 1 << 20))
        sha256_update(&ctx, n, reinterpret_cast<const std::uint8_t*>(buffer.get()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
    return Hex(digest);
}

// Leaves Hash empty; FingerprintOf fills it in.
std::optional<Fingerprint> StatOf(const fs::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return {};
    const fs::file_time_type time = fs::last_write_time(path, ec);
    if (ec) return {};
    // The epoch of file_clock depends on the implementation, so the time is converted to the
    // system clock before it is stored as a number.
    const auto sinceEpoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
    Fingerprint f;
    f.Size = size;
    f.Time = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count();
    return f;
}

// All or nothing: one bad line discards the whole text. A header alone is valid and gives an empty
// list, which callers can tell from a refusal.
std::optional<std::vector<ManifestRecord>> Manifest::Parse(std::string_view text)
{
    if (text.substr(0, Header.size()) != Header) return {};
    std::vector<ManifestRecord> records;
    for (std::size_t from = Header.size(); from < text.size();) {
        const std::size_t end = text.find('\n', from);
        // The last line needs its newline too, so text cut off within a line is refused.
        if (end == std::string_view::npos) return {};
        const std::vector<std::string_view> f = Fields(text.substr(from, end - from));
        from = end + 1;
        // An output line opens a record, and the input lines after it belong to that record; an
        // input line before any output is refused.
        if (f[0] == "output" && f.size() == 4) {
            auto options = Unescaped(f[2]), output = Unescaped(f[3]);
            if (!options || !output || f[1].size() != 2 * SHA256_DIGEST_SIZE) return {};
            records.push_back({std::move(*output), std::string(f[1]), std::move(*options), {}});
        } else if (f[0] == "input" && f.size() == 5 && !records.empty()) {
            ManifestInput input;
            auto path = Unescaped(f[4]);
            if (!path || !ReadNumber(f[1], input.File.Size) || !ReadNumber(f[2], input.File.Time)) return {};
            input.File.Hash = std::string(f[3]);
            input.Path = std::move(*path);
            records.back().Inputs.push_back(std::move(input));
        } else {
            return {};
        }
    }
    return records;
}

// Sorts pointers so that the records need no copying. The inputs of a record keep their order,
// since UpToDate compares them by position.
std::string Manifest::TextOf(const std::vector<ManifestRecord>& records)
{
    std::vector<const ManifestRecord*> sorted;
    for (const ManifestRecord& r : records) sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->Output < b->Output; });
    std::string text(Header);
    for (const ManifestRecord* r : sorted) {
        text += "output\t" + r->Hash + "\t" + Escaped(r->Options) + "\t" + Escaped(r->Output) + "\n";
        for (const ManifestInput& i : r->Inputs)
            text += "input\t" + std::to_string(i.File.Size) + "\t" + std::to_string(i.File.Time) + "\t" + i.File.Hash +
                    "\t" + Escaped(i.Path) + "\n";
    }
    return text;
}

Manifest::Manifest(const fs::path& dir) : m_dir(dir)
{
    const fs::path path = dir / base::PathOfUtf8(std::string(ManifestName));
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;
    // Set before reading, so that Save replaces even a manifest that could not be parsed and
    // yields no records.
    m_existed = true;
    try {
        if (auto records = Parse(base::ReadWholeFile(path)))
            for (ManifestRecord& r : *records) m_old.emplace(r.Output, std::move(r));
        // Runs once m_old is complete. The pointers stored here stay valid because a std::map does
        // not move its elements and m_old is not changed afterwards.
        for (const auto& [output, record] : m_old)
            for (const ManifestInput& input : record.Inputs) m_recorded.emplace(RecordedKey(output, input.Path), &input.File);
    } catch (const std::exception&) {
        // Unreadable: every output is made again, and the manifest written anew.
    }
}

// The first caller for a file enters a future under the lock and then reads without it; later
// callers wait on that future. So only the first caller's recorded matters, and a failure is also
// kept and thrown to each later caller without another attempt.
Fingerprint Manifest::FingerprintOf(const fs::path& file, const Fingerprint* recorded)
{
    std::promise<Fingerprint> reading;
    std::shared_future<Fingerprint> known;
    {
        const std::lock_guard lock(m_mutex);
        auto [it, first] = m_files.try_emplace(file);
        if (first)
            it->second = reading.get_future().share();
        else
            known = it->second;
    }
    if (known.valid()) return known.get();  // read, or being read by another thread
    try {
        // A file that cannot be examined gets an empty fingerprint, so normally the hashing below
        // is what reports the fault, by throwing.
        Fingerprint f = StatOf(file).value_or(Fingerprint{});
        // The same size and time: the content is taken as recorded, as make and
        // rsync take it; otherwise it is read.
        if (recorded != nullptr && recorded->Size == f.Size && recorded->Time == f.Time)
            f.Hash = recorded->Hash;
        else
            f.Hash = Sha256OfFile(file);
        reading.set_value(f);
        return f;
    } catch (...) {
        // Threads may already be waiting on the future; this passes them the real error instead of
        // a broken promise.
        reading.set_exception(std::current_exception());
        throw;
    }
}

void Manifest::Prepare(const std::string& output, const std::string& input, const fs::path& file)
{
    const Fingerprint* recorded = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        // Returns even while another thread is still reading the file, so a worker does not wait
        // for a result it has no use for.
        if (m_files.count(file) != 0) return;  // the tiles of one archive ask for it again and again
        if (const auto it = m_recorded.find(RecordedKey(output, input)); it != m_recorded.end()) recorded = it->second;
    }
    try {
        FingerprintOf(file, recorded);
    } catch (const std::exception&) {
        // Record meets the same fault and leaves the output unrecorded.
    }
}

// Compares cheap things first: options and input count, then the inputs in order, and last the
// output's own content. Success also enters the record for this run, so the caller need not call
// Record.
bool Manifest::UpToDate(const std::string& output, const std::string& options,
                        const std::vector<std::pair<std::string, fs::path>>& inputs)
{
    ManifestRecord old;
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_old.find(output);
        if (it == m_old.end()) return false;
        old = it->second;
    }
    if (old.Options != options || old.Inputs.size() != inputs.size()) return false;
    try {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (old.Inputs[i].Path != inputs[i].first) return false;
            // The content decides; the time is a way to skip reading it. A
            // file touched alone is up to date, and recorded with its new time.
            const Fingerprint now = FingerprintOf(inputs[i].second, &old.Inputs[i].File);
            if (now.Size != old.Inputs[i].File.Size || now.Hash != old.Inputs[i].File.Hash) return false;
            // Stores the current time, so that the next run can match size and time and skip
            // reading the file.
            old.Inputs[i].File = now;
        }
        const fs::path target = m_dir / base::PathOfUtf8(output);
        // The output is hashed in full each time, since the manifest records no size or time for
        // it. StatOf comes first so that a missing file is a plain false and not an exception.
        if (!StatOf(target) || Sha256OfFile(target) != old.Hash) return false;
    } catch (const std::exception&) {
        return false;  // what cannot be read is made again, and its conversion says why
    }
    const std::lock_guard lock(m_mutex);
    m_new[output] = std::move(old);
    return true;
}

void Manifest::Record(const std::string& output, const std::string& hash, const std::string& options,
                      const std::vector<std::pair<std::string, fs::path>>& inputs)
{
    ManifestRecord record{output, hash, options, {}};
    const ManifestRecord* old = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        // The pointer is used after the lock is released, which is sound only because m_old does
        // not change after construction.
        if (const auto it = m_old.find(output); it != m_old.end()) old = &it->second;
    }
    try {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // An old fingerprint is offered only if the same path stood at the same position. It
            // helps just when the file was not fingerprinted before, by Prepare for instance.
            const Fingerprint* recorded =
                old != nullptr && i < old->Inputs.size() && old->Inputs[i].Path == inputs[i].first ? &old->Inputs[i].File
                                                                                                  : nullptr;
            record.Inputs.push_back({inputs[i].first, FingerprintOf(inputs[i].second, recorded)});
        }
    } catch (const std::exception&) {
        return;  // an input gone since it was read: the output is made again next time
    }
    const std::lock_guard lock(m_mutex);
    // Replaces any entry this run already made for the output, so the last call wins.
    m_new[output] = std::move(record);
}

void Manifest::Save() const
{
    std::vector<ManifestRecord> records;
    {
        const std::lock_guard lock(m_mutex);
        if (m_new.empty() && !m_existed) return;
        // Old records of outputs this run did not enter are carried over, so a run over some of
        // the inputs does not forget the rest. Skipping names found in m_new keeps one record per
        // output.
        for (const auto& [name, r] : m_old)
            if (!m_new.count(name)) records.push_back(r);
        for (const auto& [name, r] : m_new) records.push_back(r);
    }
    // The records were copied under the lock, so the file is written without holding up other
    // threads.
    base::WriteFileAtomically(m_dir / base::PathOfUtf8(std::string(ManifestName)), TextOf(records));
}

}  // namespace korvale::convert
