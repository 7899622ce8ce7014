#pragma once
// TextSource: a text that comes once, in order, and whose length is known only at its end: standard
// input, a pipe, or the text a compressed file holds.
//
// PlotStream reads it through a StreamReader, whose worker calls Read piece after piece ahead of
// the walk; nothing else calls it, and never from two threads at once. The run reaches the
// decoders and the device only through it, so the run needs no compression library of its own.

#include <cstddef>
#include <stop_token>
#include <string>

#include "run/FileIdentity.h"

namespace varneska {

class TextSource {
public:
    virtual ~TextSource() = default;

    // Reads the next characters of the text into bytes, at most size (at least 1) of them, and
    // returns how many: 0 only at the text's end, or once stop is requested, which a source
    // waiting on a silent pipe sees within a tenth of a second. Throws RunError, naming the path.
    virtual std::size_t Read(char* bytes, std::size_t size, const std::stop_token& stop) = 0;

    // What the text is read from, for the messages.
    virtual const std::string& Path() const noexcept = 0;
    // Which file it is read from (a pipe's too), which a picture must not replace.
    virtual FileIdentity Identity() const noexcept = 0;
};

}  // namespace varneska
