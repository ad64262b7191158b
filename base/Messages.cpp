#include "base/Messages.h"

#include <cerrno>
#include <iterator>
#include <system_error>
#include <utility>

namespace korvale::base {

namespace {

struct MessageRow {
    MessageId Id;
    const char* English;
    const char* Japanese;
};

constexpr MessageRow Messages[] = {
    {MessageId::CannotOpen, "cannot open the file", "ファイルを開けません"},
    {MessageId::NotARegularFile, "not a regular file", "通常のファイルではありません"},
    {MessageId::CannotRead, "cannot read the file", "ファイルを読み込めません"},
    {MessageId::ReadStopped, "reading was stopped", "読み込みを中止しました"},
    {MessageId::NoSuchFile, "no such file or directory", "ファイルまたはディレクトリがありません"},
    {MessageId::BrokenLink, "broken symbolic link", "リンク先がありません"},
    {MessageId::CannotExamine, "cannot be examined", "種類を調べられません"},
    {MessageId::CannotListDirectory, "cannot list the directory", "ディレクトリの中を読めません"},
    {MessageId::NoLine, "the file holds no line, not even a header",
     "ファイルに行がひとつもありません（ヘッダもありません）"},
    {MessageId::RowCountOutOfRange, "the header announces %1 grid rows (at position 142); a block needs 1 to %2",
     "ヘッダの示すグリッド行数が %1 です（位置 142）。ブロックには 1 から %2 行が必要です"},
    {MessageId::LineMissing, "line %1 is missing: the header announces %2 data lines, the file holds %3",
     "%1 行目がありません。ヘッダは %2 行のデータを示していますが、ファイルには %3 行しかありません"},
    {MessageId::RecordCountOutOfRange, "the header announces %1 data records (at position 142); a sheet holds 1 to %2",
     "ヘッダの示すデータレコード数が %1 です（位置 142）。シートには 1 から %2 レコードがあります"},
    {MessageId::RecordsMissing, "the header announces %1 data records, the file holds %2",
     "ヘッダは %1 レコードのデータを示していますが、ファイルには %2 レコードしかありません"},
    {MessageId::NoArea, "the corners (positions 29 to 56) enclose no area: south-west %1 %2, north-east %3 %4",
     "四隅（位置 29 から 56）が範囲を囲んでいません: 左下 %1 %2、右上 %3 %4"},
    {MessageId::DirectoryMissing, "its directory does not exist (it may have been deleted)",
     "保存先のディレクトリがありません（削除された可能性があります）"},
    {MessageId::CannotCreate, "cannot create a file in its directory", "保存先のディレクトリにファイルを作成できません"},
    {MessageId::CannotWrite, "cannot write the file", "ファイルに書き込めません"},
    {MessageId::CannotReplace, "cannot replace the file", "ファイルを置き換えられません"},
    {MessageId::CannotFlushDirectory, "the file is in place, but its directory cannot be flushed to disk",
     "ファイルは置き換えましたが、ディレクトリをディスクに書き出せません"},
    {MessageId::OutputIsInput, "would overwrite an input of this run; not written",
     "読み込んだファイルなので上書きしません"},
    {MessageId::OutOfMemory, "out of memory", "メモリが足りません"},
    // The DEM reader says why in English, as a phrase that follows the name.
    {MessageId::NotDemTile, "%1", "基盤地図情報の数値標高モデルではありません（%1）"},
    {MessageId::BadDemTile, "%1", "数値標高モデルとして読めません（%1）"},
    {MessageId::NoHeights, "no cell of the tile has a height", "標高のあるセルがひとつもありません"},
    {MessageId::TooManyPoints, "the tile has %1 cells with a height; a block holds at most %2",
     "標高のあるセルが %1 個あります。ブロックには最大 %2 個です"},
    {MessageId::RowsLeftOut,
     "the record numbers show rows left out of the sheet's %1: records %2; the listing and the CSV hold the %3 "
     "records present",
     "レコード番号から、シートの %1 行のうち省かれた行があります: レコード %2。一覧と CSV はファイルにある %3 "
     "レコードだけを示します"},
    {MessageId::GisUnavailable, "cannot write a GeoTIFF: the GIS module did not load (%1)",
     "GeoTIFF を保存できません。GIS モジュールを読み込めません（%1）"},
    {MessageId::ListSeparator, "; ", "、"},
    {MessageId::WithDetail, "%1: %2", "%1: %2"},
    {MessageId::Unexpected, "%1", "%1"},
};

constexpr bool InIdOrder()
{
    for (std::size_t i = 0; i < std::size(Messages); ++i)
        if (static_cast<std::size_t>(Messages[i].Id) != i) return false;
    return static_cast<std::size_t>(MessageId::Unexpected) + 1 == std::size(Messages);
}
static_assert(InIdOrder(), "one row per MessageId, in its order");

// The system errors a user meets with files. The English texts are the C
// library's in the "C" locale, so these say the same whatever locale a
// program runs in.
struct SystemError {
    int Error;
    const char* English;
    const char* Japanese;
};

const SystemError SystemErrors[] = {
    {ENOENT, "No such file or directory", "そのようなファイルやディレクトリはありません"},
    {EACCES, "Permission denied", "許可がありません"},
    {EPERM, "Operation not permitted", "操作が許可されていません"},
    {ENOSPC, "No space left on device", "デバイスに空き領域がありません"},
#ifdef EDQUOT
    {EDQUOT, "Disk quota exceeded", "ディスク使用量の上限を超えました"},
#endif
    {EFBIG, "File too large", "ファイルが大きすぎます"},
    {EISDIR, "Is a directory", "ディレクトリです"},
    {ENOTDIR, "Not a directory", "ディレクトリではありません"},
    {ENAMETOOLONG, "File name too long", "ファイル名が長すぎます"},
    {EROFS, "Read-only file system", "読み込み専用のファイルシステムです"},
    {EIO, "Input/output error", "入出力エラーです"},
    {EEXIST, "File exists", "ファイルが既にあります"},
    {ELOOP, "Too many levels of symbolic links", "シンボリックリンクの段数が多すぎます"},
    {EMFILE, "Too many open files", "開いているファイルが多すぎます"},
    {ENFILE, "Too many open files in system", "開いているファイルが多すぎます"},
    {ENOMEM, "Cannot allocate memory", "メモリが足りません"},
    {EBUSY, "Device or resource busy", "使用中です"},
    {ETXTBSY, "Text file busy", "使用中です"},
    {EXDEV, "Invalid cross-device link", "別のファイルシステムにあります"},
};

}  // namespace

Argument::Argument(std::string text) : m_text(std::move(text)) {}
Argument::Argument(const char* text) : m_text(text) {}
Argument::Argument(Message message) { m_messages.push_back(std::move(message)); }
Argument::Argument(std::vector<Message> messages) : m_messages(std::move(messages)) {}
Argument::Argument(const Argument&) = default;
Argument::Argument(Argument&&) noexcept = default;
Argument& Argument::operator=(const Argument&) = default;
Argument& Argument::operator=(Argument&&) noexcept = default;
Argument::~Argument() = default;

std::string Argument::Text(Language language) const
{
    if (m_messages.empty()) return m_text;
    std::string text;
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        if (i > 0) text += MessageText(MessageId::ListSeparator, language);
        text += m_messages[i].Text(language);
    }
    return text;
}

std::string Message::Text(Language language) const
{
    const MessageRow& row = Messages[static_cast<std::size_t>(Id)];
    const std::string_view text = language == Language::Japanese ? row.Japanese : row.English;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t n = i + 1 < text.size() ? static_cast<std::size_t>(text[i + 1] - '1') : Args.size();
        if (text[i] == '%' && n < 9) {
            if (n < Args.size()) out += Args[n].Text(language);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string MessageText(MessageId id, Language language, const std::vector<Argument>& args)
{
    return Message{id, args}.Text(language);
}

std::string SystemErrorText(int error, Language language)
{
    for (const SystemError& known : SystemErrors)
        if (known.Error == error) return language == Language::Japanese ? known.Japanese : known.English;
    return std::error_code(error, std::generic_category()).message();
}

std::string ReasonText(const Message& message, Language language, int systemError)
{
    std::string reason = message.Text(language);
    if (systemError != 0) reason += ": " + SystemErrorText(systemError, language);
    return reason;
}

}  // namespace korvale::base
