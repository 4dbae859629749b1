#include "win32/file_open.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// 0, or the errno that keeps the file from being opened with this lock.
int TakeShareLock(int fd, int lockOp)
{
    int result;
    do
        result = flock(fd, lockOp | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0 && errno == EWOULDBLOCK)
        return EWOULDBLOCK;
    return 0; // locked, or a file system without locks
}

// 0, or the errno that refuses what the descriptor opened.
int CheckKind(int fd, OpenKinds kinds, bool& regular)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return errno;
    regular = S_ISREG(info.st_mode);
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    bool device = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode);
    return regular || (device && kinds == OpenKinds::RegularAndDevices) ? 0 : EACCES;
}

} // namespace

int OpenFileDescriptor(const char* path, int oflags, int lockOp, bool truncate, OpenKinds kinds)
{
    int fd;
    do
        fd = open(path, oflags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    bool regular = false;
    int err = CheckKind(fd, kinds, regular);
    // A device's sharing is its driver's: a lock on it would hold every program's open of that device.
    if (err == 0 && regular)
        err = TakeShareLock(fd, lockOp);
    if (err == 0 && truncate && regular && ftruncate(fd, 0) != 0)
        err = errno;
    // Reads and writes block as usual.
    if (err == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    if (err != 0) {
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

} // namespace platform
