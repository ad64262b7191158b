// The one guard for handlers that reach files or other fallible work:
// exceptions must not cross Qt's event loop, so a failure is shown in the error
// box with its own text, in the window's language, and the program carries on.
#pragma once

#include <exception>
#include <new>
#include <optional>

#include <QString>

#include "app/platform/Dialogs.h"
#include "base/Error.h"

namespace korvale::app {

/// Runs fn. Returns nothing when it returned normally, otherwise the text to
/// show: a base::Error's Japanese text, the table's text for a lack of memory,
/// what() of another std::exception (as UTF-8; the program's own are
/// Japanese already), the empty text for anything else.
template <class Fn>
std::optional<QString> CatchError(Fn&& fn)
{
    using korvale::base::Language;
    try {
        fn();
        return std::nullopt;
    } catch (const korvale::base::Error& e) {
        return QString::fromStdString(e.Text(base::Language::Japanese));
    } catch (const std::bad_alloc&) {
        return QString::fromStdString(base::MessageText(korvale::base::MessageId::OutOfMemory, base::Language::Japanese));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}

/// Runs fn; on an exception shows the error box with its text. True when fn
/// returned normally.
template <class Fn>
bool RunGuarded(Fn&& fn)
{
    const auto error = CatchError(static_cast<Fn&&>(fn));
    if (error) ShowErrorBox(*error);
    return !error;
}

}  // namespace korvale::app
