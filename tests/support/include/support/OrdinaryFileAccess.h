// Tests of files that cannot be read or written must run under root too (CI
// runs as root): this takes root's override of file permissions away from the
// test for a while, so root is refused what the permission bits refuse, as the
// owner of the files would be.
#pragma once

namespace korvale::test {

/// While the object lives, the calling thread and every program it starts
/// (std::system, fork and exec) obey the permission bits of files and
/// directories even when they run as root: on Linux the thread's effective
/// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH are cleared, and the secure bits
/// NOROOT and NO_SETUID_FIXUP keep programs it starts, and access(), from
/// regaining them. The destructor gives everything back. Other threads keep
/// their rights. For a user without such rights it changes nothing. Throws
/// std::runtime_error when root's override cannot be taken away here (root
/// without CAP_SETPCAP, or root on a system other than Linux).
class OrdinaryFileAccess {
public:
    OrdinaryFileAccess();
    ~OrdinaryFileAccess();
    OrdinaryFileAccess(const OrdinaryFileAccess&) = delete;
    OrdinaryFileAccess& operator=(const OrdinaryFileAccess&) = delete;

private:
    bool m_changed = false;
    unsigned m_effective = 0;   // the low 32 effective capability bits before
    int m_secureBits = 0;       // the thread's secure bits before
};

}  // namespace korvale::test
