// Opening files in the file system, for the framework's file class and the C runtime's streams. Internal
// to the platform layer.
#pragma once

namespace platform {

// What an open takes besides regular files.
enum class OpenKinds { RegularOnly, RegularAndDevices };

// Opens `path` with `oflags` (access, O_CREAT, O_APPEND). The open never waits: a FIFO or a device cannot
// hold it up. A folder fails with EISDIR; a FIFO or a socket, and a device unless `kinds` takes devices,
// with EACCES. `lockOp` (LOCK_SH or LOCK_EX) is the share lock of a regular file; a file that another open
// holds against it fails with EWOULDBLOCK. `truncate` empties a regular file once the lock is held, so that a refused open
// leaves it as it was. The descriptor, or -1 with errno set.
int OpenFileDescriptor(const char* path, int oflags, int lockOp, bool truncate, OpenKinds kinds);

} // namespace platform
