/*
 * Reads the product and date out of a file name by cutting it at '-' and '_'. A part that matches
 * a product token makes the next part, and no other, a candidate for the date.
 */
#include "TileName.h"

#include <algorithm>

#include "base/Ascii.h"

namespace korvale::dem::detail {

std::string_view FileNameOf(std::string_view name) noexcept
{
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

NameParts PartsOfName(std::string_view name)
{
    std::string_view file = FileNameOf(name);
    if (const std::size_t dot = file.find_last_of('.'); dot != std::string_view::npos) file = file.substr(0, dot);
    NameParts parts;
    bool afterProduct = false;
    while (!file.empty()) {
        const std::size_t end = std::min(file.find_first_of("-_"), file.size());
        const std::string_view part = file.substr(0, end);
        // The last part has no separator after it, so the cut is held to what is left and the loop
        // ends.
        file.remove_prefix(std::min(end + 1, file.size()));
        if (afterProduct) {
            afterProduct = false;
            const bool digits = part.size() == 8 && std::all_of(part.begin(), part.end(), [](char c) {
                                    return c >= '0' && c <= '9';
                                });
            const int month = digits ? (part[4] - '0') * 10 + (part[5] - '0') : 0;
            const int day = digits ? (part[6] - '0') * 10 + (part[7] - '0') : 0;
            // After DEM5A, 20161001 gives 2016-10-01, while 20161301 fails on month 13. A part
            // that is not eight digits has month 0 and fails here too.
            if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
                parts.Date = std::string(part.substr(0, 4)) + "-" + std::string(part.substr(4, 2)) + "-" +
                             std::string(part.substr(6, 2));
            }
            continue;
        }
        for (const ProductToken& t : ProductTokens) {
            if (base::EqualIgnoringAsciiCase(part, t.Name)) {
                // A later product in the name replaces an earlier one.
                parts.Product = t;
                afterProduct = true;
            }
        }
    }
    return parts;
}

}  // namespace korvale::dem::detail
