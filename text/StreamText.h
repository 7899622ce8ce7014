#pragma once
// StreamText: a FILE of the command line that is read once, as a stream: standard input ("-"), a
// FIFO, /dev/stdin or /dev/fd/N on a pipe, a regular file whose name ends in .gz, .zst, .xz or
// .bz2 (any case) and whose bytes begin with that format's mark, and a regular file named by its
// descriptor (/dev/stdin, /dev/fd/N) whose bytes begin with a format's mark.
//
// The command line asks Open of each FILE before its run; any other file (a plain text, or a
// compressed ending on bytes without the mark) is left to PlotRun, which reads it twice as ever.
// A stream's first bytes are looked at on the reader's worker, not at the open, as a pipe may be
// silent for a while: a compressed mark there makes it read through its decoder, whatever the
// name, and the bytes looked at are read again either way.

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "run/TextSource.h"
#include "text/CompressedText.h"
#include "text/InputBytes.h"

namespace varneska {

class StreamText final : public TextSource {
public:
    // The stream of path ("-": standard input), or null for a file PlotRun reads. share, where it
    // is given, follows the share of a compressed file read so far. Throws RunError where the
    // file cannot be opened or looked at.
    static std::unique_ptr<StreamText> Open(const std::string& path, std::atomic<double>* share);

    StreamText(std::unique_ptr<InputBytes> input, bool sized) noexcept;

    std::size_t Read(char* bytes, std::size_t size, const std::stop_token& stop) override;
    const std::string& Path() const noexcept override { return m_input->Path(); }
    FileIdentity Identity() const noexcept override { return m_input->Identity(); }

    // Whether the share of it read so far is known: a compressed file's, whose size is.
    bool Sized() const noexcept { return m_sized; }

private:
    std::unique_ptr<InputBytes> m_input;
    bool m_sized;
    bool m_looked = false;  // the first bytes have told the format
    std::unique_ptr<CompressedText> m_decoder;
};

}  // namespace varneska
