// What the process writes to standard error while the object lives, for tests of the program's own lines.
#pragma once

#include <string>

namespace support {

class StderrCapture {
public:
    StderrCapture();  // standard error goes to a memory file from here on
    ~StderrCapture(); // and back to where it went before
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // What was written since the start or the last Take.
    std::string Take();

private:
    int m_saved = -1;
    int m_file = -1;
};

} // namespace support
