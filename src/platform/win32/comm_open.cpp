/*
 * Opens a comm device by name for this process alone and, when that fails, explains why on
 * standard error. OpenCommDevice resolves the name with CommDevicePath and opens the path with
 * OpenTerminal. The single errno value that comes back (0 meaning no terminal) becomes both a
 * Win32 error through OpenError and a sentence through CommOpenCause, so the two switches group
 * errno values alike. The device's group is looked up only for a permission failure, so that it
 * can be named as the remedy.
 */
#include "win32/comm_open.h"

#include "win32/comm_path.h"
#include "win32/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Uses the same errno groups as CommOpenCause; any other value goes through Win32ErrorFromErrno.
DWORD OpenError(int err)
{
    switch (err) {
    case 0: // a device that is no terminal
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENXIO:
    case ENODEV:
    case EIO: return ERROR_FILE_NOT_FOUND; // nothing behind the name (a serial driver without its hardware says EIO)
    case EBUSY: return ERROR_SHARING_VIOLATION;
    default: return Win32ErrorFromErrno(err);
    }
}

// Opens the terminal at `path` for this process alone; -1 with `err` set (0: not a terminal) when it cannot.
int OpenTerminal(const std::string& path, int& err)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        err = errno;
        return -1;
    }
    // A path that exists but is no character device counts as no terminal and is never opened.
    if (!S_ISCHR(st.st_mode)) {
        err = 0;
        return -1;
    }
    // O_NOCTTY keeps the port from becoming this process's controlling terminal, and O_NONBLOCK
    // lets the open return without waiting on the line.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        err = 0;
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere reports EWOULDBLOCK, which becomes EBUSY so that it reads as a
        // sharing violation.
        err = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

// "COM3" for "\\.\COM3".
std::string PortName(const char* name)
{
    return std::strncmp(name, "\\\\.\\", 4) == 0 ? name + 4 : name;
}

void ReportOpenFailure(const char* name, const std::string& path, const std::string& cause)
{
    // For example, "prog: cannot open COM3 (/dev/ttyS2): in use by another program".
    std::string line = "cannot open " + PortName(name);
    if (!path.empty())
        line += " (" + path + ")";
    std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, line.c_str(), cause.c_str());
}

} // namespace

std::string CommOpenCause(int err, const std::string& accessGroup)
{
    switch (err) {
    case 0: return "not a serial device";
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENXIO:
    case ENODEV:
    case EIO: return "no such device";
    case EBUSY: return "in use by another program";
    case EACCES:
    case EPERM:
        return accessGroup.empty() ? "permission denied"
                                   : "permission denied: add yourself to the " + accessGroup + " group";
    default: {
        char buffer[256];
        // The GNU strerror_r returns the message rather than a status. Its first letter is lowered
        // to match the other causes, so "Too many open files" becomes "too many open files".
        std::string text = ::strerror_r(err, buffer, sizeof buffer);
        if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
            text[0] = static_cast<char>(text[0] - 'A' + 'a');
        return text;
    }
    }
}

std::string DeviceAccessGroup(const std::string& path)
{
    struct stat st;
    // Only a group other than gid 0 that can both read and write the device is worth naming.
    if (::stat(path.c_str(), &st) != 0 || st.st_gid == 0 || (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return {};
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->gr_name)
        return {};
    return found->gr_name;
}

int OpenCommDevice(const char* name, DWORD& error)
{
    std::string path = CommDevicePath(name, error);
    if (path.empty()) {
        // ERROR_NOT_SUPPORTED means the name is no comm name at all, and that failure stays
        // silent.
        if (error != ERROR_NOT_SUPPORTED)
            ReportOpenFailure(name, "", "no such device (no entry in " + CommDeviceFolder() + ")");
        return -1;
    }
    int err = 0;
    int fd = OpenTerminal(path, err);
    if (fd < 0) {
        error = OpenError(err);
        ReportOpenFailure(name, path, CommOpenCause(err, err == EACCES || err == EPERM ? DeviceAccessGroup(path) : ""));
    }
    return fd;
}

} // namespace platform
