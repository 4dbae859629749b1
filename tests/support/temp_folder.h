// Temporary folders for tests: made under $TMPDIR (else /tmp), removed with their contents when they go.
#pragma once

#include <string>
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

// The desktop toolkit's runtime folder (XDG_RUNTIME_DIR) while the object lives, when none is set: Qt would
// make one of its own in the temporary folder and leave it there.
class RuntimeFolder {
public:
    RuntimeFolder();
    ~RuntimeFolder();
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    TempFolder* m_folder = nullptr;
};

} // namespace support
