/*
 * Gives different spellings of a file's path one comparable form, resolving links among its
 * directories but keeping a final symbolic link as itself.
 */
#include "base/FileKey.h"

#include <system_error>

namespace korvale::base {

std::filesystem::path FileKey(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // Without an absolute form, only the path's text can be tidied.
    if (ec) return path.lexically_normal();
    const bool link = fs::is_symlink(fs::symlink_status(path, ec)) && absolute.has_filename();
    const fs::path key = link ? fs::weakly_canonical(absolute.parent_path(), ec) / absolute.filename()
                              : fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : key;
}

}  // namespace korvale::base
