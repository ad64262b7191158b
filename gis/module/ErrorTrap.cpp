/*
 * Gathers the GDAL messages raised on the current thread into two lists, failures and warnings,
 * from a trap's construction to its destruction. Check turns the failures into one base::Error, or
 * reports a requested stop instead, which is how a call ended by StopProgress is told from a real
 * failure. Handlers form a stack per thread, so traps must end in the reverse order of their
 * making, on the thread that made them.
 */
#include "ErrorTrap.h"

#include <algorithm>
#include <utility>

#include "base/Stop.h"

namespace korvale::gis {

ErrorTrap::ErrorTrap()
{
    CPLPushErrorHandlerEx(&ErrorTrap::Collect, this);
    CPLErrorReset();
}

ErrorTrap::~ErrorTrap() { CPLPopErrorHandler(); }

void CPL_STDCALL ErrorTrap::Collect(CPLErr level, CPLErrorNum, const char* message)
{
    if (level == CE_Debug || level == CE_None) return;
    // The user data is the address pushed by the constructor, so a trap must stay where it was
    // built.
    auto* self = static_cast<ErrorTrap*>(CPLGetErrorHandlerUserData());
    // GDAL breaks some messages over lines; ours are one line each.
    std::string text = message ? message : "";
    std::replace(text.begin(), text.end(), '\n', ' ');
    auto& lines = level == CE_Warning ? self->m_warnings : self->m_failures;
    // GDAL repeats some messages as it retries; each is told once.
    if (std::find(lines.begin(), lines.end(), text) == lines.end()) lines.push_back(std::move(text));
}

std::string ErrorTrap::Failures() const
{
    std::string joined;
    for (const std::string& failure : m_failures) joined += (joined.empty() ? "" : "; ") + failure;
    return joined;
}

void ErrorTrap::Check(bool ok, const std::string& path, base::MessageId what, std::vector<base::Argument> args) const
{
    if (ok && m_failures.empty()) return;
    // Comes before any wording of the failure, since a call ended by a stop fails as well.
    base::ThrowIfStopped(path);
    base::Message reason{what, std::move(args)};
    if (m_failures.empty()) throw base::Error(path, std::move(reason));
    throw base::Error(path, base::MessageId::WithDetail, {std::move(reason), Failures()});
}

int CPL_STDCALL StopProgress(double, const char*, void*)
{
    base::HoldForTest("gdal-progress");
    return base::StopRequested() ? FALSE : TRUE;
}

std::vector<std::string> ErrorTrap::Warnings(const std::string& path) const
{
    std::vector<std::string> lines;
    for (const std::string& warning : m_warnings) lines.push_back(path + ": " + warning);
    return lines;
}

}  // namespace korvale::gis
