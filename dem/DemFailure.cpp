/*
 * Builds the errors of the DEM code as an outer message that gives the kind, with the reason
 * nested in it, and reads that kind back from the outer id alone.
 */
#include "DemFailure.h"

#include <string>
#include <utility>

#include "dem/XmlDem.h"

namespace korvale::dem {

namespace detail {

base::Error NotDemError(std::string_view name, base::MessageId reason, std::vector<base::Argument> args)
{
    return base::Error(std::string(name), base::MessageId::NotDemTile, {base::Message{reason, std::move(args)}});
}

base::Error BrokenError(std::string_view name, base::MessageId reason, std::vector<base::Argument> args)
{
    return base::Error(std::string(name), base::MessageId::BadDemTile, {base::Message{reason, std::move(args)}});
}

void Fail(std::string_view name, base::MessageId reason, std::vector<base::Argument> args)
{
    throw BrokenError(name, reason, std::move(args));
}

}  // namespace detail

DemErrorKind KindOf(const base::Error& error) noexcept
{
    // Every id but NotDemTile counts as Invalid, so an error built elsewhere does too.
    return error.Id() == base::MessageId::NotDemTile ? DemErrorKind::NotDem : DemErrorKind::Invalid;
}

}  // namespace korvale::dem
