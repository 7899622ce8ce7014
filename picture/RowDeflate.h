#pragma once
// RowDeflate: the zlib stream of a picture's rows, as a PNG holds them, for PictureFile::Encode.
//
// A plot is made of cells of one colour, a few pixels wide and two rows high, so its rows repeat
// the row above or run on in one byte. Deflate's general search for what repeats costs more than
// the whole run that paints the picture; this looks only where a plot repeats: a row like the one
// above is one copy of it, and within any other row a stretch like the one above is a copy of that,
// and a run of one byte a copy of the byte before. Everything else is a literal byte, all in
// deflate's fixed codes, one block. Any bytes at all make a valid stream; a picture that is not a
// plot only packs less well.

#include <cstddef>
#include <vector>

namespace varneska {

class RowDeflate {
public:
    // The zlib stream (header, one deflate block, Adler-32) of rowCount rows of rowLength bytes
    // each, one after another at rows.
    static std::vector<unsigned char> Stream(const unsigned char* rows, std::size_t rowLength,
                                             std::size_t rowCount);
};

}  // namespace varneska
