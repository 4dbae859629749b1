/*
 * Makes unique temporary folders that are removed with their contents when the object is
 * destroyed. It also sets up a private home that points HOME and the XDG folders into one such
 * folder and puts the old values back afterwards.
 */
#include "support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

// The owner's pid is recorded so that a forked child running the destructor leaves the folder in
// place for the parent.
TempFolder::TempFolder(const std::string& prefix) : m_owner(::getpid())
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec); // $TMPDIR, else /tmp
    if (ec)
        base = "/tmp";
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder with mode
    // 0700.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder in " + base.string());
    m_path = pattern;
}

PrivateHome::PrivateHome() : m_folder("varnel-home")
{
    const std::string& home = m_folder.Path();
    const std::pair<const char*, std::string> folders[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_CACHE_HOME", home + "/.cache"},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_RUNTIME_DIR", home + "/runtime"},
    };
    for (const auto& [name, path] : folders) {
        const char* old = std::getenv(name);
        // nullopt marks a variable that was unset, so the destructor unsets it again instead of
        // setting it to an empty string.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, path.c_str(), 1);
    }
    // The toolkit refuses a runtime folder that others may enter.
    ::mkdir((home + "/runtime").c_str(), 0700);
}

PrivateHome::~PrivateHome()
{
    for (const auto& [name, old] : m_saved)
        old ? ::setenv(name.c_str(), old->c_str(), 1) : ::unsetenv(name.c_str());
}

TempFolder::~TempFolder()
{
    if (::getpid() != m_owner)
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TempFolder::WriteFile(const std::string& name, const std::string& content) const
{
    std::string path = m_path + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

} // namespace support
