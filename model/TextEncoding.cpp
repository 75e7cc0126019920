/*
 * Converts wide text to UTF-8 and back with its own bit arithmetic, one code point at a time. Both
 * directions cope with a wchar_t that holds UTF-16 units as well as one that holds whole code
 * points. Encoding cannot fail, since it substitutes U+FFFD for what has no UTF-8 form, while
 * decoding stops at the first malformed sequence.
 */
#include "model/TextEncoding.h"

namespace {

constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

// On UTF-16 platforms U+1F600 becomes a pair: less 0x10000 it is 0xF600, whose upper bits 0x3D
// give 0xD83D and lower ten bits 0x200 give 0xDE00.
void AppendCodePoint(std::wstring& text, char32_t c) {
    if (kWideIsUtf16 && c >= 0x10000) {
        c -= 0x10000;
        text += static_cast<wchar_t>(0xD800 + (c >> 10));
        text += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
        text += static_cast<wchar_t>(c);
    }
}

}  // namespace

std::string EncodeUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if (kWideIsUtf16 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = static_cast<char32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                // The low half is used up here; without this step the loop would meet it again as
                // an unpaired half.
                ++i;
            }
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;  // an unpaired half has no UTF-8 form
        const int trailing = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        static const unsigned char kLeadMark[] = {0x00, 0xC0, 0xE0, 0xF0};
        // U+20AC has two trailing bytes: the lead is 0xE0 | 0x2 = 0xE2, then 0x82 and 0xAC follow.
        out += static_cast<char>(kLeadMark[trailing] | (c >> (6 * trailing)));
        for (int k = trailing - 1; k >= 0; --k) out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
    }
    return out;
}

bool DecodeUtf8(const std::string& bytes, std::wstring& text) {
    text.clear();
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int extra = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, c = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, c = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, c = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the string, or the loop below would read past
        // its end.
        if (i + static_cast<size_t>(extra) >= bytes.size() && extra > 0) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes
        // must reach.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        AppendCodePoint(text, c);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}
