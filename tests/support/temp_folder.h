// Temporary folders for tests: made under $TMPDIR (else /tmp), removed with their contents when they go.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace support {

class TempFolder {
public:
    // A fresh folder named <prefix>-XXXXXX; throws when none can be made.
    explicit TempFolder(const std::string& prefix = "varnel");
    // Removes the folder and everything in it, in the process that made it only (a forked child that ends
    // through exit() leaves its parent's folder alone).
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Writes a file (the name may hold blanks) in the folder; its full path.
    std::string WriteFile(const std::string& name, const std::string& content) const;

private:
    std::string m_path;
    pid_t m_owner;
};

// A private home while the object lives: HOME and the desktop's per-user folders (XDG_CONFIG_HOME,
// XDG_CACHE_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR) in a temporary folder, so that what the toolkit keeps for
// the user (the file dialog's history, the font cache) lands there and goes with it, never in the real home.
// The earlier values come back when the object goes.
class PrivateHome {
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    const std::string& Path() const { return m_folder.Path(); }

private:
    TempFolder m_folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace support
