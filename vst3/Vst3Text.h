// The UTF-16 strings of the VST3 interface: the module's names and the host's texts, converted
// from and to UTF-8 with the terminator always written and nothing past the given length read.
//
// Threads: any (pure functions).
#pragma once

#include "vst3/Vst3Abi.h"

#include <cstring>
#include <string>

namespace vst3 {

// UTF-8 to UTF-16 into a buffer of `units` units (cut at a whole character, terminated).
// Broken sequences become U+FFFD.
inline void CopyUtf8ToUtf16(const std::string& utf8, char16* to, int units) {
    if (units <= 0) return;
    int out = 0;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t code = 0xFFFD;
        size_t length = 1;
        if (c < 0x80) {
            code = c;
        } else if ((c >> 5) == 0x6 && i + 1 < utf8.size()) {
            code = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            length = 2;
        } else if ((c >> 4) == 0xE && i + 2 < utf8.size()) {
            code = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            length = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < utf8.size()) {
            code = ((c & 0x07) << 18) | ((utf8[i + 1] & 0x3F) << 12) | ((utf8[i + 2] & 0x3F) << 6) | (utf8[i + 3] & 0x3F);
            length = 4;
        }
        i += length;
        const int need = code >= 0x10000 ? 2 : 1;
        if (out + need >= units) break;
        if (need == 2) {
            code -= 0x10000;
            to[out++] = static_cast<char16>(0xD800 + (code >> 10));
            to[out++] = static_cast<char16>(0xDC00 + (code & 0x3FF));
        } else {
            to[out++] = static_cast<char16>(code);
        }
    }
    to[out] = 0;
}

// UTF-16 (up to its terminator or `units` units) to UTF-8. Lone surrogates become U+FFFD.
inline std::string Utf16ToUtf8(const char16* from, int units) {
    std::string out;
    if (from == nullptr) return out;
    for (int i = 0; i < units && from[i] != 0; ++i) {
        char32_t code = from[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units && from[i + 1] >= 0xDC00 && from[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (from[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// A C string into a fixed char field, cut and terminated.
inline void CopyAscii(const char* text, char* to, size_t size) {
    if (size == 0) return;
    std::strncpy(to, text, size - 1);
    to[size - 1] = '\0';
}

}  // namespace vst3
