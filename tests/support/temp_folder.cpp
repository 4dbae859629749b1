#include "support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace support {

TempFolder::TempFolder(const std::string& prefix) : m_owner(::getpid())
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec); // $TMPDIR, else /tmp
    if (ec)
        base = "/tmp";
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder in " + base.string());
    m_path = pattern;
}

RuntimeFolder::RuntimeFolder()
{
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set)
        return;
    m_folder = new TempFolder("varnel-runtime");
    ::setenv("XDG_RUNTIME_DIR", m_folder->Path().c_str(), 1);
}

RuntimeFolder::~RuntimeFolder()
{
    if (!m_folder)
        return;
    ::unsetenv("XDG_RUNTIME_DIR");
    delete m_folder;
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
