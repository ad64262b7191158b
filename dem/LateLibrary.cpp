#include "LateLibrary.h"

#include <string>

#include <dlfcn.h>

#include "DemFailure.h"

namespace korvale::dem::detail {

void* LateFunction(const char* soname, const char* name)
{
    // dlopen counts its openings: opening again for each function is cheap
    // and keeps the library loaded for the life of the process.
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw detail::BrokenError(soname, base::MessageId::LibraryCannotLoad);
    void* function = dlsym(library, name);
    if (function == nullptr) throw detail::BrokenError(soname, base::MessageId::LibraryLacksFunction, {name});
    return function;
}

}  // namespace korvale::dem::detail
