// How the module's steps fail: with the program's one error (base::Error),
// naming the file; an ErrorTrap collects what GDAL and PROJ report on this
// thread meanwhile instead of letting GDAL print it, and puts it after the
// module's own reason in GDAL's own words.
#pragma once

#include <string>
#include <vector>

#include <cpl_error.h>

#include "base/Error.h"

namespace korvale::gis {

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
    /// Throws base::Error about path when there were failures or when ok is
    /// false: what, followed by the failures (WithDetail) when GDAL said any;
    /// Stopped when the process was asked to stop (GDAL's call then ended at
    /// its progress callback, StopProgress).
    void Check(bool ok, const std::string& path, base::MessageId what, std::vector<base::Argument> args = {}) const;
    /// The warnings so far, each "path: text".
    std::vector<std::string> Warnings(const std::string& path) const;

private:
    static void CPL_STDCALL Collect(CPLErr level, CPLErrorNum number, const char* message);

    std::vector<std::string> m_failures;
    std::vector<std::string> m_warnings;
};

/// The progress callback of GDAL's long calls: FALSE, which ends the call,
/// once the process was asked to stop (base/Stop.h). A test may hold the
/// work at its first call ("gdal-progress", base::HoldForTest).
int CPL_STDCALL StopProgress(double done, const char* message, void* data);

}  // namespace korvale::gis
