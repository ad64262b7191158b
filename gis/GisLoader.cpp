/*
 * Finds the GIS shared library on disk, loads it at run time and keeps the interface it hands
 * back. LoadGisModule asks GisModuleDirectories for the candidate places, opens the module through
 * OpenModule and calls its entry point with the interface version and this process's state. The
 * result is kept in one pointer guarded by a mutex, so concurrent callers share a single module.
 * ShiftToJgd2011 builds on this and reports a failed load as false instead of an exception.
 */
#include "gis/GisLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace korvale::gis {

namespace {

// The module's exported function, or why there is none.
GisEntryPoint OpenModule(const std::filesystem::path& file, base::Argument& why)
{
#ifdef _WIN32
    // Libraries the module needs are looked for beside it first (which takes
    // an absolute path).
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    // With these flags the search for dependencies leaves out PATH and the current directory. If
    // no absolute path could be formed, the path goes in as given.
    HMODULE module = LoadLibraryExW((ec ? file : absolute).c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) {
        why = base::Message{base::MessageId::GisCannotLoadWindows, {std::to_string(GetLastError())}};
        return nullptr;
    }
    auto entry = reinterpret_cast<GisEntryPoint>(GetProcAddress(module, GisEntryPointName));
    if (!entry) why = base::Message{base::MessageId::GisNoEntryPoint, {GisEntryPointName}};
    return entry;
#else
    // RTLD_NOW resolves every function at once, so a missing symbol fails here with a message and
    // not at some later call. RTLD_LOCAL keeps the module's symbols from satisfying libraries
    // loaded afterwards.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // Reading dlerror also clears it, so it is called once and the result kept.
        const char* error = dlerror();
        // The system's own words, English.
        why = error ? error : "cannot load it";
        return nullptr;
    }
    auto entry = reinterpret_cast<GisEntryPoint>(dlsym(module, GisEntryPointName));
    if (!entry) why = base::Message{base::MessageId::GisNoEntryPoint, {GisEntryPointName}};
    return entry;
#endif
}

}  // namespace

std::string GisModuleFileName() { return KORVALE_GIS_MODULE_FILE; }

std::filesystem::path ExecutableDirectory()
{
#ifdef _WIN32
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        // A length equal to the buffer size means the path was cut off, so the buffer doubles
        // (260, 520, ...) until the length is smaller.
        if (length < name.size()) return std::filesystem::path(std::wstring(name.data(), length)).parent_path();
        name.resize(name.size() * 2);
    }
#elif defined(__APPLE__)
    std::uint32_t size = 0;
    // This call fails on purpose: with size 0 it only stores the size needed.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> name(size + 1);
    if (_NSGetExecutablePath(name.data(), &size) != 0) return {};
    std::error_code ec;
    // Links are resolved so that a program started through a symbolic link still looks beside its
    // real file.
    const auto path = std::filesystem::weakly_canonical(name.data(), ec);
    return (ec ? std::filesystem::path(name.data()) : path).parent_path();
#else
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path.parent_path();
#endif
}

std::vector<std::filesystem::path> GisModuleDirectories(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> places{directory};
    // "." where an installation keeps the module beside the programs (Windows, macOS).
    const std::string_view installed = KORVALE_GIS_DIR_FROM_PROGRAM;
    // Normalised as text, without touching the disk: /opt/k/bin with ../lib becomes /opt/k/lib.
    if (installed != ".") places.push_back((directory / installed).lexically_normal());
    return places;
}

namespace {

std::mutex LoadMutex;
// Read and written under LoadMutex. Once set it is not replaced, so references handed out stay
// valid.
GisModule* LoadedModule = nullptr;

}  // namespace

bool GisModuleLoaded()
{
    const std::lock_guard lock(LoadMutex);
    return LoadedModule != nullptr;
}

GisModule& LoadGisModule(const std::filesystem::path& directory)
{
    const std::lock_guard lock(LoadMutex);
    // A reference, so the assignment below fills the shared pointer. A failed attempt leaves it
    // null and the next call tries again.
    GisModule*& module = LoadedModule;
    if (module) return *module;

    // A bare file name would make the system search its library path.
    if (directory.empty()) throw base::Error({}, base::MessageId::GisNoProgramDirectory, {GisModuleFileName()});
    // The first place that holds the module is the one loaded; when none
    // does, the message names them all.
    const std::vector<std::filesystem::path> places = GisModuleDirectories(directory);
    const auto holding = std::find_if(places.begin(), places.end(), [](const std::filesystem::path& place) {
        // The error code keeps exists from throwing; a place that cannot be examined counts as not
        // holding the module.
        std::error_code ec;
        return std::filesystem::exists(place / GisModuleFileName(), ec);
    });
    // With no holder the first place is still tried, so that the system's reason for the failure
    // reaches the message.
    const std::filesystem::path moduleDirectory = holding != places.end() ? *holding : places.front();
    const std::filesystem::path file = moduleDirectory / GisModuleFileName();
    std::string name = base::Utf8OfPath(file);
    if (holding == places.end())
        for (auto place = places.begin() + 1; place != places.end(); ++place)
            name += " or " + base::Utf8OfPath(*place / GisModuleFileName());
    base::Argument why("");
    const GisEntryPoint entry = OpenModule(file, why);
    if (!entry) throw base::Error({}, base::MessageId::GisModuleMissing, {name, why});
    module = entry(GisInterfaceVersion, base::Utf8OfPath(moduleDirectory).c_str(), &base::ThisProcess());
    if (!module)
        throw base::Error({}, base::MessageId::GisModuleVersion, {name, std::to_string(GisInterfaceVersion)});
    return *module;
}

// All or nothing: on false both arrays are unchanged. Points on another datum than Tokyo are left
// as they are and count as success.
bool ShiftToJgd2011(const std::filesystem::path& directory, dem::DemDatum datum, std::size_t n, double* longitudes,
                    double* latitudes)
{
    if (datum != dem::DemDatum::Tokyo || n == 0) return true;
    GisModule* gis = nullptr;
    try {
        gis = &LoadGisModule(directory);
    } catch (const base::Error&) {
        return false;
    }
    // West, south, east, north, seeded from the first point, which the n == 0 return above makes
    // safe to read. Points (139, 36) and (140, 35) give {139, 35, 140, 36}.
    std::vector<double> box{longitudes[0], latitudes[0], longitudes[0], latitudes[0]};
    for (std::size_t i = 1; i < n; ++i) {
        box[0] = std::min(box[0], longitudes[i]);
        box[1] = std::min(box[1], latitudes[i]);
        box[2] = std::max(box[2], longitudes[i]);
        box[3] = std::max(box[3], latitudes[i]);
    }
    const WebGridMapping mapping = gis->MappingToWebGrid("EPSG:" + std::to_string(dem::EpsgOfDatum(datum)), box);
    if (!mapping.Map) return false;
    // Map works in place, so it gets copies; one point that comes back infinite or NaN then
    // rejects the whole batch before the caller's arrays are touched.
    std::vector<double> x(longitudes, longitudes + n), y(latitudes, latitudes + n);
    mapping.Map(n, x.data(), y.data());
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
    std::copy(x.begin(), x.end(), longitudes);
    std::copy(y.begin(), y.end(), latitudes);
    return true;
}

}  // namespace korvale::gis
