/*
 * Maps a COMn or TELNET name to a device path. That path is the name's entry in a per-user device
 * folder when one exists; otherwise, for COM ports only, it is a fixed default under /dev. The
 * folder is taken from the environment, falling back on the home folder, and CommDevicePath sets
 * the DWORD error each time it returns empty.
 */
#include "win32/comm_path.h"

#include "win32/error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string HomeFolder()
{
    // HOME wins when it is set and non-empty, then the password database, and "/" is the last
    // resort.
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

// The port number of "COMn", 0 when `rest` is not one from 1 to 255.
unsigned PortNumber(const char* rest)
{
    // A leading zero is refused, so "COM03" gives 0.
    if (*rest < '1' || *rest > '9')
        return 0;
    unsigned n = 0;
    for (; *rest; ++rest) {
        // Testing n before each multiply stops growth early; "256" and "1000" both end above 255
        // and give 0.
        if (*rest < '0' || *rest > '9' || n > 255)
            return 0;
        n = n * 10 + static_cast<unsigned>(*rest - '0');
    }
    return n <= 255 ? n : 0;
}

} // namespace

std::string CommDeviceFolder()
{
    const char* folder = std::getenv("VARNEL_DOSDEVICES");
    if (folder && *folder)
        return folder;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored.
    std::string base = (config && config[0] == '/') ? std::string(config) : HomeFolder() + "/.config";
    return base + "/varnel/dosdevices";
}

std::string CommDevicePath(const char* name, DWORD& error)
{
    if (std::strncmp(name, "\\\\.\\", 4) == 0)
        name += 4;
    std::string entry;
    unsigned port = 0;
    if (strcasecmp(name, "TELNET") == 0) {
        entry = "telnet";
    } else if (strncasecmp(name, "COM", 3) == 0 && name[3] != '\0') {
        port = PortNumber(name + 3);
        if (port == 0) {
            error = ERROR_FILE_NOT_FOUND;
            return {};
        }
        entry = "com" + std::to_string(port);
    } else {
        error = ERROR_NOT_SUPPORTED;
        return {};
    }
    std::string path = CommDeviceFolder() + "/" + entry;
    struct stat st;
    // Only a missing entry falls back to the default, and telnet never does. Because lstat is
    // used, a dangling link counts as present. COM3 without an entry becomes /dev/ttyS2.
    if (port != 0 && ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        path = DefaultCommDevice(port);
        if (path.empty())
            error = ERROR_FILE_NOT_FOUND;
    }
    return path;
}

std::string DefaultCommDevice(unsigned port)
{
    struct Range {
        unsigned first, last;
        const char* device;
    };
    static constexpr Range kRanges[] = {
        {1, 32, "/dev/ttyS"},    // the machine's own ports
        {33, 41, "/dev/ttyUSB"}, // USB serial adapters
        {42, 50, "/dev/ttyACM"}, // USB modems and boards that speak the CDC class
    };
    for (const Range& r : kRanges) {
        if (port >= r.first && port <= r.last)
            return r.device + std::to_string(port - r.first);
    }
    return {};
}

} // namespace platform
