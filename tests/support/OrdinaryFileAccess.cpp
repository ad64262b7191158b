#include "support/OrdinaryFileAccess.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#if defined(__linux__)
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#ifndef _WIN32
#include <unistd.h>
#endif

namespace korvale::test {

namespace {

#if defined(__linux__)
// The two capabilities through which root reads, writes and searches
// whatever the permission bits say; both lie in the low 32 bits.
constexpr unsigned OverrideBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// NOROOT: a program that root starts gets no capabilities for being root.
// NO_SETUID_FIXUP: access() checks with the thread's own effective set
// instead of giving a real root its permitted set.
constexpr int OrdinaryBits = SECBIT_NOROOT | SECBIT_NO_SETUID_FIXUP;

struct Capabilities {
    __user_cap_data_struct Data[_LINUX_CAPABILITY_U32S_3]{};
};

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error("OrdinaryFileAccess: " + what + " (" + std::strerror(errno) + ")");
}

Capabilities ThreadCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    Capabilities caps;
    if (syscall(SYS_capget, &header, caps.Data) != 0) Fail("cannot read the capabilities");
    return caps;
}

bool SetThreadCapabilities(Capabilities caps)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, caps.Data) == 0;
}
#endif

}  // namespace

OrdinaryFileAccess::OrdinaryFileAccess()
{
#if defined(__linux__)
    Capabilities caps = ThreadCapabilities();
    const bool root = geteuid() == 0 || getuid() == 0;
    if (!root && (caps.Data[0].effective & OverrideBits) == 0) return;
    m_effective = caps.Data[0].effective;
    m_secureBits = prctl(PR_GET_SECUREBITS);
    if (m_secureBits < 0) Fail("cannot read the secure bits");
    if (root && prctl(PR_SET_SECUREBITS, m_secureBits | OrdinaryBits) != 0)
        Fail("root cannot give up its override of file permissions here");
    caps.Data[0].effective &= ~OverrideBits;
    if (!SetThreadCapabilities(caps)) Fail("cannot clear the override capabilities");
    m_changed = true;
#elif !defined(_WIN32)
    if (geteuid() == 0 || getuid() == 0)
        throw std::runtime_error("OrdinaryFileAccess: root keeps its override of file permissions on this system");
#endif
}

OrdinaryFileAccess::~OrdinaryFileAccess()
{
#if defined(__linux__)
    if (!m_changed) return;
    // The cleared bits are still permitted, so they can come back; the
    // secure bits can because CAP_SETPCAP stayed.
    // Failing here would leave the rest of the suite with the wrong rights.
    Capabilities caps = ThreadCapabilities();
    caps.Data[0].effective = m_effective;
    if (!SetThreadCapabilities(caps) || prctl(PR_SET_SECUREBITS, m_secureBits) != 0) std::terminate();
#endif
}

}  // namespace korvale::test
