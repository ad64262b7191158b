#include "LateLibrary.h"

#include <string>

#include <dlfcn.h>

#include "dem/XmlDem.h"

namespace korvale::dem::detail {

void* LateFunction(const char* soname, const char* name)
{
    // dlopen counts its openings: opening again for each function is cheap
    // and keeps the library loaded for the life of the process.
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw DemError(DemError::Kind::Invalid, soname, "cannot be loaded: this file cannot be read");
    void* function = dlsym(library, name);
    if (function == nullptr) throw DemError(DemError::Kind::Invalid, soname, std::string("has no function ") + name);
    return function;
}

}  // namespace korvale::dem::detail
