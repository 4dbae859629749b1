/*
 * Sends descriptor 2 into an anonymous memory file while the object lives and restores the saved
 * descriptor when it is destroyed. Take reads what has built up and empties the file. stdio is
 * flushed at each switch so that buffered text lands on the side it was written for.
 */
#include "support/stderr_capture.h"

#include <cstdio>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace support {

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    m_file = ::memfd_create("stderr", MFD_CLOEXEC);
    m_saved = ::dup(STDERR_FILENO);
    if (m_file < 0 || m_saved < 0 || ::dup2(m_file, STDERR_FILENO) < 0)
        throw std::runtime_error("cannot capture standard error");
}

StderrCapture::~StderrCapture()
{
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    ::close(m_file);
}

std::string StderrCapture::Take()
{
    std::fflush(stderr);
    std::string text;
    char buffer[4096];
    ssize_t n;
    off_t at = 0;
    // pread reads from offset 0 at explicit offsets, whatever the descriptor's own offset is.
    while ((n = ::pread(m_file, buffer, sizeof buffer, at)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    // Start afresh: standard error writes at its own offset, which goes back to the start too.
    if (::ftruncate(m_file, 0) != 0 || ::lseek(STDERR_FILENO, 0, SEEK_SET) < 0)
        throw std::runtime_error("cannot reset the captured standard error");
    return text;
}

} // namespace support
