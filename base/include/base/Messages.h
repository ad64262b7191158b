// The texts of the messages that reading, converting and writing files give,
// in one table with an English column (the converter's stderr, what()) and a
// Japanese one (the viewer's boxes), so a translation is one more column.
#pragma once

#include <string>
#include <vector>

namespace korvale::base {

enum class Language { English, Japanese };

/// One message each; "%1".."%3" in a text stand for its arguments.
enum class MessageId {
    CannotOpen,             // the file cannot be opened
    NotARegularFile,        // a FIFO, device, socket or directory where a file was expected
    CannotRead,             // reading failed part way
    ReadStopped,            // a read was asked to stop (the window closed)
    NoSuchFile,             // the path names nothing
    BrokenLink,             // a symbolic link to nothing
    CannotExamine,          // the path's type cannot be found out
    CannotListDirectory,    // a directory of the search cannot be listed
    NoLine,                 // the file is empty
    RowCountOutOfRange,     // %1 rows announced, %2 the most a block has
    LineMissing,            // line %1 missing, %2 data lines announced, %3 present
    RecordCountOutOfRange,  // a sheet read as a grid: %1 records announced, %2 the most a sheet holds
    RecordsMissing,         // %1 records announced, %2 present
    NoArea,                 // corners south-west %1 %2, north-east %3 %4 (DDDMMSS) enclose no area
    DirectoryMissing,       // the output's directory is gone
    CannotCreate,           // no file can be made in the output's directory
    CannotWrite,            // writing or flushing the output failed
    CannotReplace,          // the output cannot take the target's place
    CannotFlushDirectory,   // the output is in place, its directory cannot be flushed to disk
    OutputIsInput,          // the output would replace a file the run reads
    OutOfMemory,            // a block or an export does not fit in memory
    NotDemTile,             // an XML file or zip entry that holds no GSI DEM: %1 why, in English
    BadDemTile,             // a DEM tile (or its archive) that cannot be read: %1 why, in English
    NoHeights,              // a DEM tile none of whose cells has a height
    TooManyPoints,          // %1 cells with a height, %2 the most a block holds
    RowsLeftOut,            // the record numbers show rows %2 of %1 left out; %3 records present
    GisUnavailable,         // a GeoTIFF cannot be written: the GIS module did not load (%1 why)
    ListSeparator,          // what joins the messages of a list argument
    WithDetail,             // %1 a message, %2 what a library said of it (its own English text)
    Unexpected,             // %1 what an exception from outside the program's own code says
};

struct Message;

/// One argument of a message: a text, the same in every language (a number,
/// a path, a name quoted from a file, a library's own English words), or
/// messages of their own, said in the language of the message they stand in
/// (several joined with ListSeparator's text).
class Argument {
public:
    Argument(std::string text);
    Argument(const char* text);
    Argument(Message message);
    Argument(std::vector<Message> messages);
    Argument(const Argument&);
    Argument(Argument&&) noexcept;
    Argument& operator=(const Argument&);
    Argument& operator=(Argument&&) noexcept;
    ~Argument();

    /// The argument in the language.
    std::string Text(Language language) const;

private:
    std::string m_text;
    std::vector<Message> m_messages;
};

/// A message of the table and its arguments, said in either language.
struct Message {
    MessageId Id;
    std::vector<Argument> Args;

    /// The table's text in the language, "%1".."%9" replaced by the
    /// arguments; one that is not given reads as nothing, one that the text
    /// does not name is left out (a word only one language needs).
    std::string Text(Language language) const;
};

/// Message{id, args}.Text(language).
std::string MessageText(MessageId id, Language language, const std::vector<Argument>& args = {});

/// What an errno value means: the table's text for the errors met with files,
/// whatever the process's locale; the C library's for the others (in the
/// process's language, English in the "C" locale).
std::string SystemErrorText(int error, Language language);

/// The message's text, followed by ": " and SystemErrorText when systemError
/// is not 0.
std::string ReasonText(const Message& message, Language language, int systemError = 0);

}  // namespace korvale::base
