#pragma once
// TextFormat: the compressed formats a text may come in, told by a file's name and by the mark its
// own bytes begin with.
//
// TextInput asks both of a file (a name ending alone does not make a file compressed, nor a mark
// alone), and the mark alone of a pipe, which has no name; the decoders ask the mark of what
// follows a member, which is another member or the end.

#include <cstddef>
#include <string_view>

namespace varneska {

enum class TextFormat { Plain, Gzip, Zstd, Xz, Bzip2 };

// The most bytes a mark takes: the xz format's six.
inline constexpr std::size_t kMarkSize = 6;

// The format a name's ending says, in any case: .gz, .zst, .xz, .bz2; Plain for any other.
TextFormat FormatOfName(std::string_view name) noexcept;
// The format whose mark head begins with; Plain when none does, or head is too short to tell.
TextFormat FormatOfMark(std::string_view head) noexcept;
// A name without the ending of its format, for the name of its picture: "data.txt.gz" is
// "data.txt", "data.txt" itself.
std::string_view WithoutFormatEnding(std::string_view name) noexcept;

}  // namespace varneska
