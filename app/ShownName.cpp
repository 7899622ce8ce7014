/*
 * Shows a name's bytes unchanged when every character in them is valid, printable UTF-8; otherwise
 * rewrites them in shell quoting. CharacterAt measures one character at a time. Of makes one pass
 * to decide whether quoting is needed at all, then a second pass that emits text while switching
 * between plain single quotes, a bare \' and $'...' escapes. The enter lambda does the switching,
 * so neighbouring characters of the same kind share one pair of quotes.
 */
#include "app/ShownName.h"

#include <cstdio>

namespace varneska {

namespace {

// The length of the UTF-8 character at text[at] (printable or not, a control character being a
// single byte), or 0 where the bytes there are not one.
qsizetype CharacterAt(const QByteArray& text, qsizetype at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        return 1;
    }
    qsizetype length = 0;
    unsigned int value = 0;
    if ((byte & 0xE0) == 0xC0) {
        length = 2;
        value = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
        length = 3;
        value = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
        length = 4;
        value = byte & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name counts as invalid, not as a short character.
    if (at + length > text.size()) {
        return 0;
    }
    for (qsizetype k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and what lies past Unicode are not UTF-8; C1 controls are
    // controls.
    const unsigned int least[] = {0, 0, 0x80, 0x800, 0x10000};
    // For example, C0 80 decodes to 0, which is below least[2] = 0x80 and so is rejected as
    // overlong; C2 85 decodes to 0x85, a C1 control, and is escaped.
    if (value < least[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF ||
        (value >= 0x80 && value <= 0x9F)) {
        return 0;
    }
    return length;
}

bool Plain(unsigned char byte) {
    return byte >= 0x20 && byte != 0x7F;
}

}  // namespace

QByteArray ShownName::Of(const QByteArray& name) {
    bool needsQuotes = false;
    for (qsizetype at = 0; at < name.size() && !needsQuotes;) {
        const qsizetype length = CharacterAt(name, at);
        needsQuotes = length == 0 || (length == 1 && !Plain(static_cast<unsigned char>(name[at])));
        // An invalid byte advances by only one, so the byte after it is tried as a fresh start.
        at += length == 0 ? 1 : length;
    }
    if (!needsQuotes) {
        return name;
    }
    enum class In { Nothing, Quotes, Escapes };
    In in = In::Nothing;
    QByteArray shown;
    // Closes any open quoting before opening the new kind; entering Nothing only closes.
    const auto enter = [&](In to) {
        if (in == to) {
            return;
        }
        if (in != In::Nothing) {
            shown += '\'';
        }
        if (to == In::Quotes) {
            shown += '\'';
        } else if (to == In::Escapes) {
            shown += "$'";
        }
        in = to;
    };
    for (qsizetype at = 0; at < name.size();) {
        const qsizetype length = CharacterAt(name, at);
        const auto byte = static_cast<unsigned char>(name[at]);
        if (length > 1 || (length == 1 && Plain(byte) && byte != '\'')) {
            enter(In::Quotes);
            shown += name.mid(at, length);
            at += length;
            continue;
        }
        // A single quote cannot appear inside single quotes, so "a'b" becomes 'a'\''b'.
        if (byte == '\'') {
            enter(In::Nothing);
            shown += "\\'";
            ++at;
            continue;
        }
        enter(In::Escapes);
        switch (byte) {
            case '\a':
                shown += "\\a";
                break;
            case '\b':
                shown += "\\b";
                break;
            case '\t':
                shown += "\\t";
                break;
            case '\n':
                shown += "\\n";
                break;
            case '\v':
                shown += "\\v";
                break;
            case '\f':
                shown += "\\f";
                break;
            case '\r':
                shown += "\\r";
                break;
            case 0x1B:
                shown += "\\E";
                break;
            default: {
                char octal[5];
                // A backslash, three octal digits and the terminator fill all five bytes, and 0xFF
                // gives \377.
                std::snprintf(octal, sizeof octal, "\\%03o", byte);
                shown += octal;
            }
        }
        ++at;
    }
    // Closes whatever quoting is still open at the end.
    enter(In::Nothing);
    return shown;
}

}  // namespace varneska
