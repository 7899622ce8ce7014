/*
 * Tells a compressed format from a name's ending, matched case-insensitively for ASCII letters
 * only, and from the first bytes, checked in a fixed order with each length guarded so a short
 * head gives Plain. Both name functions walk the same table of endings, in the same order.
 */
#include "text/TextFormat.h"

#include <cstdint>

namespace varneska {

namespace {

struct Ending {
    std::string_view text;
    TextFormat format;
};

constexpr Ending kEndings[] = {{".gz", TextFormat::Gzip},
                               {".zst", TextFormat::Zstd},
                               {".xz", TextFormat::Xz},
                               {".bz2", TextFormat::Bzip2}};

// Only A to Z in the name are lowered and the endings are lowercase, so "DATA.GZ" matches ".gz".
bool EndsWithInAnyCase(std::string_view name, std::string_view ending) noexcept {
    if (name.size() < ending.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - ending.size());
    for (std::size_t k = 0; k < ending.size(); ++k) {
        char c = tail[k];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != ending[k]) {
            return false;
        }
    }
    return true;
}

// Going through uint8_t keeps bytes above 0x7F positive instead of sign-extending them.
std::uint32_t Byte(std::string_view head, std::size_t k) noexcept {
    return static_cast<std::uint8_t>(head[k]);
}

}  // namespace

TextFormat FormatOfName(std::string_view name) noexcept {
    for (const Ending& ending : kEndings) {
        if (EndsWithInAnyCase(name, ending.text)) {
            return ending.format;
        }
    }
    return TextFormat::Plain;
}

TextFormat FormatOfMark(std::string_view head) noexcept {
    if (head.size() >= 3 && Byte(head, 0) == 0x1F && Byte(head, 1) == 0x8B && Byte(head, 2) == 8) {
        return TextFormat::Gzip;  // deflate, the one method gzip has
    }
    if (head.size() >= 4) {
        // The bytes are taken little-endian: 28 B5 2F FD give 0xFD2FB528. The mask takes all 16
        // skippable marks, 0x184D2A50 through 0x184D2A5F.
        const std::uint32_t word =
            Byte(head, 0) | Byte(head, 1) << 8U | Byte(head, 2) << 16U | Byte(head, 3) << 24U;
        // A frame, or a skippable frame, which pzstd puts before each of its frames.
        if (word == 0xFD2FB528U || (word & 0xFFFFFFF0U) == 0x184D2A50U) {
            return TextFormat::Zstd;
        }
        // "BZh" followed by a block-size digit from 1 to 9.
        if (head.substr(0, 3) == "BZh" && head[3] >= '1' && head[3] <= '9') {
            return TextFormat::Bzip2;
        }
    }
    // The literal is split so the escape \xFD cannot take in the hex digit 7, and its length is
    // given so the trailing NUL is compared.
    if (head.size() >= 6 && head.substr(0, 6) == std::string_view("\xFD"
                                                                  "7zXZ\0",
                                                                  6)) {
        return TextFormat::Xz;
    }
    return TextFormat::Plain;
}

// Only the first matching ending is removed, and the result is a view into name: "a.gz.xz" gives
// "a.gz".
std::string_view WithoutFormatEnding(std::string_view name) noexcept {
    for (const Ending& ending : kEndings) {
        if (EndsWithInAnyCase(name, ending.text)) {
            return name.substr(0, name.size() - ending.text.size());
        }
    }
    return name;
}

}  // namespace varneska
