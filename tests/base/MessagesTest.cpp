// The table of message texts: arguments put in, the system's reason added,
// and the same error told in English and in Japanese.
#include "base/Messages.h"

#include <cerrno>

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

}  // namespace
}  // namespace korvale::base
