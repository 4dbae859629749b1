// Which device a port name opens, and the line that tells a person why an open failed.
#include "support/pty.h"
#include "support/stderr_capture.h"
#include "support/temp_folder.h"
#include "win32/comm.h"
#include "win32/comm_open.h"
#include "win32/comm_path.h"
#include "win32/error.h"
#include "win32/kernel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <linux/capability.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Sets an environment variable for the object's life, then puts back what was there.
class ScopedEnv {
public:
    // m_had is read before setenv or unsetenv changes the variable. A null value unsets the
    // variable for the object's life.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        m_had = std::getenv(name) != nullptr;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Puts back the saved value, or removes the variable when it was not set before.
    ~ScopedEnv() { m_had ? setenv(m_name, m_old.c_str(), 1) : unsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// An entry in the device folder wins over the built-in table, whatever it points to. Without an
// entry, the cases show the numbers mapped to fixed device ranges: COM2 to COM32 to ttyS1 to
// ttyS31, COM33 to COM41 to ttyUSB0 to ttyUSB8, COM42 to COM50 to ttyACM0 to ttyACM8, and COM51
// and above to nothing, with ERROR_FILE_NOT_FOUND. The port name is matched regardless of case.
TEST(CommPath, PortTableAndDeviceFolderEntries)
{
    support::TempFolder folder("varnel-ports");
    ScopedEnv devices("VARNEL_DOSDEVICES", folder.Path().c_str());
    // These links point at devices that need not exist; CommDevicePath returns the entry's own
    // path, not the target of the link.
    ASSERT_EQ(symlink("/dev/serial/by-id/usb-Example_Adapter-if00-port0", (folder.Path() + "/com34").c_str()), 0);
    ASSERT_EQ(symlink("/dev/ttyUSB3", (folder.Path() + "/com1").c_str()), 0);

    struct Case {
        const char* name;
        std::string path; // empty: none, with ERROR_FILE_NOT_FOUND
    } cases[] = {
        {"\\\\.\\COM2", "/dev/ttyS1"},     {"COM12", "/dev/ttyS11"},         {"\\\\.\\COM32", "/dev/ttyS31"},
        {"\\\\.\\COM33", "/dev/ttyUSB0"},  {"\\\\.\\COM41", "/dev/ttyUSB8"}, {"\\\\.\\COM42", "/dev/ttyACM0"},
        {"\\\\.\\com50", "/dev/ttyACM8"},  {"\\\\.\\COM51", ""},             {"\\\\.\\COM255", ""},
        {"\\\\.\\COM34", folder.Path() + "/com34"}, // an entry wins over the table, whatever it names
        {"\\\\.\\COM1", folder.Path() + "/com1"},
        {"\\\\.\\TELNET", folder.Path() + "/telnet"}, // only ever an entry
    };
    for (const Case& c : cases) {
        DWORD error = ERROR_SUCCESS;
        EXPECT_EQ(platform::CommDevicePath(c.name, error), c.path) << c.name;
        EXPECT_EQ(error, static_cast<DWORD>(c.path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS)) << c.name;
    }
}

// The folder comes from VARNEL_DOSDEVICES when it is set, otherwise from
// XDG_CONFIG_HOME/varnel/dosdevices when that variable holds an absolute path, otherwise from
// HOME/.config/varnel/dosdevices.
TEST(CommPath, DeviceFolderFromTheEnvironment)
{
    ScopedEnv home("HOME", "/home/someone");
    ScopedEnv devices("VARNEL_DOSDEVICES", "/somewhere/devices");
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(platform::CommDeviceFolder(), "/somewhere/devices");
    unsetenv("VARNEL_DOSDEVICES");
    EXPECT_EQ(platform::CommDeviceFolder(), "/cfg/varnel/dosdevices");
    setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored
    EXPECT_EQ(platform::CommDeviceFolder(), "/home/someone/.config/varnel/dosdevices");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::CommDeviceFolder(), "/home/someone/.config/varnel/dosdevices");
}

// The group is named only with EACCES or EPERM and only when it is not empty. ENOENT, ENXIO, EIO
// and ENODEV all give the same phrase.
TEST(CommOpen, CauseForAPerson)
{
    struct Case {
        int err;
        const char* group;
        const char* cause;
    } cases[] = {
        {EACCES, "dialout", "permission denied: add yourself to the dialout group"},
        {EPERM, "uucp", "permission denied: add yourself to the uucp group"},
        {EACCES, "", "permission denied"},
        {ENOENT, "", "no such device"},
        {ENXIO, "", "no such device"}, // a device node without its driver or hardware
        {EIO, "", "no such device"},
        {ENODEV, "", "no such device"},
        {EBUSY, "", "in use by another program"},
        {0, "", "not a serial device"},
        {EMFILE, "", "too many open files"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::CommOpenCause(c.err, c.group), c.cause) << c.err;
}

TEST(CommOpen, AccessGroupIsOneThatMayReadAndWrite)
{
    support::TempFolder folder("varnel-group");
    const std::string path = folder.WriteFile("device", "");
    // A group other than root's: root may give the file any, another user one of its own.
    const gid_t gid = getegid() != 0 ? getegid() : 20;
    ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), gid), 0);
    const group* entry = getgrgid(gid);
    const std::string name = entry ? entry->gr_name : "";

    // Only mode 0660, where the group may both read and write, names the group; write-only,
    // read-only and owner-only modes give an empty name.
    const std::pair<mode_t, std::string> cases[] = {{0660, name}, {0620, ""}, {0640, ""}, {0600, ""}};
    for (const auto& [mode, group] : cases) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_EQ(platform::DeviceAccessGroup(path), group) << std::oct << mode;
    }
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), 0), 0);
        ASSERT_EQ(chmod(path.c_str(), 0660), 0);
        EXPECT_EQ(platform::DeviceAccessGroup(path), "") << "root's group is no remedy";
    }
    // A file that does not exist gives an empty name rather than an error.
    EXPECT_EQ(platform::DeviceAccessGroup(folder.Path() + "/none"), "");
}

// Root may open any file; without these two capabilities, on this thread, the file's mode bits hold for it too.
class WithoutAccessOverride {
public:
    // Only root needs this. It saves the thread's capability sets and clears DAC_OVERRIDE and
    // DAC_READ_SEARCH from the effective set, so that a mode-0 file is refused with EACCES as it
    // would be for any other user.
    WithoutAccessOverride()
    {
        if (geteuid() != 0)
            return;
        m_active = syscall(SYS_capget, &m_header, m_saved) == 0;
        EXPECT_TRUE(m_active) << "capget: " << errno;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        EXPECT_EQ(syscall(SYS_capset, &m_header, reduced), 0) << "capset: " << errno;
    }
    // The saved sets are restored only if capget succeeded, so nothing is written back when
    // nothing was read.
    ~WithoutAccessOverride()
    {
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    // Version 3 of the capability interface spreads each set over two 32-bit words, hence the
    // arrays of two data structs.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

TEST(CommOpen, PermissionDeniedIsTold)
{
    support::PtyPair pty;
    support::DeviceFolder::Link("com9", pty.SlavePath());
    struct stat st;
    ASSERT_EQ(stat(pty.SlavePath().c_str(), &st), 0);
    // Mode 0 takes away every permission on the slave. Its original mode is put back afterwards,
    // masked with 07777 so that only the permission, setuid, setgid and sticky bits of st_mode are
    // passed to chmod.
    ASSERT_EQ(chmod(pty.SlavePath().c_str(), 0), 0);
    {
        WithoutAccessOverride asAnyUser;
        support::StderrCapture err;
        SetLastError(0);
        HANDLE h = CreateFile("\\\\.\\COM9", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(err.Take(), std::string(program_invocation_short_name) + ": cannot open COM9 (" +
                                  support::DeviceFolder::Path() + "/com9): permission denied\n");
    }
    chmod(pty.SlavePath().c_str(), st.st_mode & 07777);
}

} // namespace
