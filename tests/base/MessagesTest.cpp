// The table of message texts: arguments put in, the system's reason added,
// and the same error told in English and in Japanese.
#include "base/Messages.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Error.h"

namespace korvale::base {
namespace {

TEST(MessageText, PutsInTheArguments)
{
    EXPECT_EQ(MessageText(MessageId::LineMissing, Language::English, {"5", "7", "2"}),
              "line 5 is missing: the header announces 7 data lines, the file holds 2");
    EXPECT_EQ(MessageText(MessageId::LineMissing, Language::Japanese, {"5", "7", "2"}),
              "5 行目がありません。ヘッダは 7 行のデータを示していますが、ファイルには 2 行しかありません");
    // A missing argument reads as nothing.
    EXPECT_EQ(MessageText(MessageId::RowCountOutOfRange, Language::English, {"0"}),
              "the header announces 0 grid rows (at position 142); a block needs 1 to ");
}

TEST(Error, TellsTheSameErrorInEitherLanguage)
{
    const Error error("/data/a.csv", MessageId::CannotWrite, {}, ENOSPC);
    EXPECT_STREQ(error.what(), "/data/a.csv: cannot write the file: No space left on device");
    EXPECT_EQ(error.Reason(), "cannot write the file: No space left on device");
    EXPECT_EQ(error.Text(Language::Japanese), "/data/a.csv: ファイルに書き込めません: デバイスに空き領域がありません");
    EXPECT_EQ(error.SystemError(), ENOSPC);

    const Error plain("b.mem", MessageId::NotARegularFile);
    EXPECT_STREQ(plain.what(), "b.mem: not a regular file");
    EXPECT_EQ(plain.Text(Language::Japanese), "b.mem: 通常のファイルではありません");
}

TEST(SystemErrorText, JapaneseWhereTheTableHasItTheSystemsElsewhere)
{
    EXPECT_EQ(SystemErrorText(EFBIG, Language::English), "File too large");
    EXPECT_EQ(SystemErrorText(EFBIG, Language::Japanese), "ファイルが大きすぎます");
    EXPECT_EQ(SystemErrorText(EPIPE, Language::Japanese), SystemErrorText(EPIPE, Language::English));
}

// A message inside a message is said in the same language; a list of them is
// joined by the language's separator; a text argument is the same in both.
TEST(MessageText, SaysArgumentMessagesInTheSameLanguage)
{
    const Message inner{MessageId::RowCountOutOfRange, {"0", "999"}};
    const Message outer{MessageId::BadDemTile, {inner}};
    EXPECT_EQ(outer.Text(Language::English), "the header announces 0 grid rows (at position 142); a block needs 1 to 999");
    EXPECT_EQ(outer.Text(Language::Japanese),
              "数値標高モデルとして読めません（ヘッダの示すグリッド行数が 0 です（位置 142）。ブロックには 1 から 999 行が必要です）");
    const Message listed{MessageId::WithDetail,
                         {std::vector<Message>{{MessageId::CannotRead, {}}, {MessageId::NoLine, {}}}, "GDAL said so"}};
    EXPECT_EQ(listed.Text(Language::English),
              "cannot read the file; the file holds no line, not even a header: GDAL said so");
    EXPECT_EQ(listed.Text(Language::Japanese),
              "ファイルを読み込めません、ファイルに行がひとつもありません（ヘッダもありません）: GDAL said so");
}

TEST(Error, AboutNoPathIsTheReasonAlone)
{
    const Error error("", MessageId::OutOfMemory);
    EXPECT_STREQ(error.what(), "out of memory");
    EXPECT_EQ(error.Text(Language::Japanese), "メモリが足りません");
}

TEST(MemoryGuarded, TurnsALackOfMemoryIntoTheErrorAndLetsTheRestPass)
{
    EXPECT_EQ(MemoryGuarded("a.mem", [] { return 7; }), 7);
    try {
        MemoryGuarded("a.mem", []() -> int { throw std::bad_alloc(); });
        ADD_FAILURE() << "nothing was thrown";
    } catch (const Error& e) {
        EXPECT_EQ(e.Id(), MessageId::OutOfMemory);
        EXPECT_STREQ(e.what(), "a.mem: out of memory");
    }
    // A size no container can hold (a zip entry that claims exabytes).
    EXPECT_THROW(MemoryGuarded("b.zip", [] { std::string().resize(std::string().max_size() + 1); }), Error);
    EXPECT_THROW(MemoryGuarded("c.mem", [] { throw std::runtime_error("other"); }), std::runtime_error);
}

}  // namespace
}  // namespace korvale::base
