// Shared libraries opened on the first call of one of their functions rather
// than linked: a linked library costs every program that links it its load
// at start, which a program that never reads an XML DEM or a zip archive
// (korvale-convert --txt of a sheet) would pay for nothing. Each function is
// looked up once; the calls of a file that defines KORVALE_LATE_FUNCTION
// names for them read as direct ones. ELF systems only (see CMakeLists.txt).
#pragma once

namespace korvale::dem::detail {

/// The function `name` of the library `soname`, the library opened on the
/// first call. Throws base::Error (BadDemTile) naming the library when it cannot be
/// opened or lacks the function.
void* LateFunction(const char* soname, const char* name);

}  // namespace korvale::dem::detail

#define KORVALE_LATE_FUNCTION(soname, name)                                                           \
    ([] {                                                                                             \
        static const auto function =                                                                  \
            reinterpret_cast<decltype(&::name)>(::korvale::dem::detail::LateFunction(soname, #name)); \
        return function;                                                                              \
    }())
