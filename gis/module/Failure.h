// How the module's steps fail: a Failure names the file and the reason, and
// an ErrorTrap collects what GDAL and PROJ report on this thread meanwhile
// instead of letting GDAL print it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <cpl_error.h>

namespace korvale::gis {

/// what() is "PATH: reason", the form of every message the module returns.
class Failure : public std::runtime_error {
public:
    Failure(const std::string& path, const std::string& reason) : std::runtime_error(path + ": " + reason) {}
    /// A message that is already "PATH: reason".
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

/// While it lives, GDAL's messages on this thread are collected here (CE_Debug
/// dropped), one line each.
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    /// The failures so far joined with "; ", empty when there were none.
    std::string Failures() const;
    /// Throws Failure(path, what + ": " + the failures) when there were any
    /// or when ok is false ("what" alone when GDAL said nothing).
    void Check(bool ok, const std::string& path, const std::string& what) const;
    /// The warnings so far, each "path: text".
    std::vector<std::string> Warnings(const std::string& path) const;

private:
    static void CPL_STDCALL Collect(CPLErr level, CPLErrorNum number, const char* message);

    std::vector<std::string> m_failures;
    std::vector<std::string> m_warnings;
};

}  // namespace korvale::gis
