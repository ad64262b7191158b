// How the DEM reader fails: with the one error of the program, about the file
// or entry by its display name, whose message is NotDemTile or BadDemTile
// with the reason inside it, so each program says both in its language.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "base/Error.h"

namespace korvale::dem::detail {

/// The error of a file or entry that is no DEM.
base::Error NotDemError(std::string_view name, base::MessageId reason, std::vector<base::Argument> args = {});

/// The error of a broken DEM or archive.
base::Error BrokenError(std::string_view name, base::MessageId reason, std::vector<base::Argument> args = {});

/// An archive refused whole (it would inflate beyond what an archive may):
/// no entry of it is passed over for it, the listing ends.
struct ArchiveRefused : base::Error {
    explicit ArchiveRefused(base::Error error) : base::Error(std::move(error)) {}
};

/// Throws BrokenError.
[[noreturn]] void Fail(std::string_view name, base::MessageId reason, std::vector<base::Argument> args = {});

}  // namespace korvale::dem::detail
