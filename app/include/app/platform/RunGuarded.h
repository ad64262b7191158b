// The one guard for handlers that reach files or other fallible work:
// exceptions must not cross Qt's event loop, so a failure is shown in the error
// box with its own text, in the window's language, and the program carries on.
#pragma once

#include <exception>
#include <optional>

#include <QString>

#include "app/platform/Dialogs.h"
#include "base/Error.h"

namespace korvale::app {

/// Runs fn. Returns nothing when it returned normally, otherwise the text to
/// show: a base::Error's Japanese text (a lack of memory is one), what() of
/// another std::exception (as UTF-8), the empty text for anything else.
template <class Fn>
std::optional<QString> CatchError(Fn&& fn)
{
    try {
        korvale::base::MemoryGuarded({}, static_cast<Fn&&>(fn));
        return std::nullopt;
    } catch (const korvale::base::Error& e) {
        return QString::fromStdString(e.Text(korvale::base::Language::Japanese));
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
