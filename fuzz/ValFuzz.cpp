// Feeds arbitrary bytes to Val as one token and compares its value, bit for bit, with a reading
// written the plain way: drop the ignored characters, take the longest number at the start (a
// sign, digits with at most one period, an exponent of E or D with its digits), and hand that to
// the C library's strtod, which rounds correctly. Val's in-place shortcut, the range pass's reading
// in place of digits and periods alone, and NumberReader, whole or fed the token in parts, must all
// agree with it, to the last bit and the sign of zero.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "run/NumberReader.h"
#include "run/Val.h"

namespace {

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

double PlainReading(std::string_view token) {
    std::string cleaned;
    for (const char c : token) {
        if (c != ' ' && c != '\t' && c != '\n') {
            cleaned += c;
        }
    }
    std::size_t at = 0;
    std::string number;
    if (at < cleaned.size() && (cleaned[at] == '+' || cleaned[at] == '-')) {
        if (cleaned[at] == '-') {
            number += '-';
        }
        ++at;
    }
    bool digits = false;
    bool period = false;
    for (; at < cleaned.size(); ++at) {
        const char c = cleaned[at];
        if (IsAsciiDigit(c)) {
            digits = true;
        } else if (c == '.' && !period) {
            period = true;
        } else {
            break;
        }
        number += c;
    }
    if (!digits) {
        return 0.0;
    }
    if (at < cleaned.size() &&
        std::string_view("EeDd").find(cleaned[at]) != std::string_view::npos) {
        std::size_t from = at + 1;
        std::string exponent = "e";
        if (from < cleaned.size() && (cleaned[from] == '+' || cleaned[from] == '-')) {
            exponent += cleaned[from++];
        }
        std::size_t to = from;
        while (to < cleaned.size() && IsAsciiDigit(cleaned[to])) {
            ++to;
        }
        if (to > from) {
            number += exponent + cleaned.substr(from, to - from);
        }
    }
    return std::strtod(number.c_str(), nullptr);
}

void Compare(std::string_view token, double value) {
    const double plain = PlainReading(token);
    if (std::memcmp(&value, &plain, sizeof value) != 0) {
        std::fprintf(stderr, "Val(\"%.*s\") is %.17g, the plain reading %.17g\n",
                     static_cast<int>(token.size()), token.data(), value, plain);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Compare(text, varneska::Val(text));
    // As the passes call it: the input's end is the text's, the token all but its last 32
    // characters, which Val may look at and must not use.
    constexpr std::size_t kAfter = 32;
    if (size > kAfter) {
        const std::string_view token = text.substr(0, size - kAfter);
        Compare(token, varneska::Val(token, text.data() + size));
    }
    // As the range pass reads a token its walk on block masks found to be digits and periods
    // alone: in place, before its closing space and more text.
    const std::size_t plainEnd = std::min(text.find_first_not_of("0123456789."), size);
    if (plainEnd > 0) {
        const std::string padded =
            std::string(text.substr(0, plainEnd)) + ' ' + std::string(32, '7');
        const auto digits = static_cast<int>(std::min(text.find('.'), plainEnd));
        double value = 0.0;
        if (varneska::PlainValue(padded.data(), plainEnd + 1, digits, padded.data() + padded.size(),
                                 value)) {
            Compare(text.substr(0, plainEnd), value);
        }
    }
    // As a token that runs past the pieces a scan reads comes: in parts, here of a size the input
    // chooses.
    const std::size_t part = 1 + size % 7;
    varneska::NumberReader reader;
    for (std::size_t at = 0; at < size; at += part) {
        reader.Take(text.substr(at, part));
    }
    Compare(text, reader.Value());
    return 0;
}
