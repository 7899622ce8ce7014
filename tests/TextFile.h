#pragma once
// TextFile: a text of a test as a file the run can open: a memory file (memfd), so nothing is left
// on disk, but one the run opens by its path and reads with pread as it reads any file.

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace varneska::test {

class TextFile {
public:
    explicit TextFile(std::string_view text) : m_fd(::memfd_create("varneska-test", MFD_CLOEXEC)) {
        if (m_fd < 0) {
            throw std::runtime_error("memfd_create failed");
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t wrote = ::write(m_fd, text.data() + done, text.size() - done);
            if (wrote <= 0) {
                ::close(m_fd);
                throw std::runtime_error("writing the test's text failed");
            }
            done += static_cast<std::size_t>(wrote);
        }
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile() { ::close(m_fd); }

    // The folder and the name PlotRun composes the path from.
    static std::string Folder() { return "/proc/self/fd"; }
    std::string Name() const { return std::to_string(m_fd); }
    std::string Path() const { return Folder() + "/" + Name(); }
    int Descriptor() const noexcept { return m_fd; }

private:
    int m_fd;
};

}  // namespace varneska::test
