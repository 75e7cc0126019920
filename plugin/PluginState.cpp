/*
 * Turns a PluginState into text and back. The text is a magic line with the version, one line each
 * for master and kit path, then per slot a line of fields followed by its archive as raw bytes,
 * and a closing "end". The writer and the parser must keep the same field order, since the parser
 * walks through the words in sequence. Parsing fills a local state and hands it over only after
 * the last check, so a refused text leaves the caller's state as it was.
 */
#include "plugin/PluginState.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// Must stay a single word without spaces, because the header is read back word by word.
const char* const kMagic = "VandraPluginState";

// 16 digits and the terminating zero fill the 17 characters. Leading zeros are kept because
// Fraction insists on 16 digits: 1.0 gives 3ff0000000000000 and 0.0 gives sixteen zeros.
std::string Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// Two digits per byte, so a path with spaces or line breaks stays one word on its line: "C:"
// becomes 433a.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The unsigned type matters: a UTF-8 byte above 127 held in a signed char would give a
    // negative index into digits.
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Reads the words of one line; every reader below fails on anything but what it expects.
class Line {
public:
    explicit Line(const std::string& text) : m_in(text) {}
    // Takes the word from the line even when it does not match, so a failed reader cannot try
    // another word in its place.
    bool Word(const char* expected) {
        std::string word;
        return static_cast<bool>(m_in >> word) && word == expected;
    }
    bool Integer(long long minimum, long long maximum, long long& value) {
        std::string word;
        // At most 12 characters keeps the sum below 10^12, far from overflowing a long long,
        // before the range is checked at the end.
        if (!(m_in >> word) || word.empty() || word.size() > 12) return false;
        value = 0;
        size_t i = word[0] == '-' ? 1 : 0;
        // A lone "-" has no digits and is refused.
        if (i == word.size()) return false;
        for (; i < word.size(); ++i) {
            if (word[i] < '0' || word[i] > '9') return false;
            value = value * 10 + (word[i] - '0');
        }
        if (word[0] == '-') value = -value;
        return value >= minimum && value <= maximum;
    }
    bool Fraction(double& value) {  // 0..1, from the bits
        std::string word;
        // Only the exact form Bits writes is taken: 16 digits, lower case.
        if (!(m_in >> word) || word.size() != 16) return false;
        std::uint64_t bits = 0;
        for (char c : word) {
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return false;
            bits = bits << 4 | static_cast<std::uint64_t>(digit);
        }
        std::memcpy(&value, &bits, sizeof value);
        // Any bit pattern can arrive here, including NaN and infinity, so the value is checked
        // after the copy.
        return std::isfinite(value) && value >= 0.0 && value <= 1.0;
    }
    bool HexText(std::string& bytes) {
        std::string word;
        // An odd number of digits would leave half a byte.
        if (!(m_in >> word) || word.size() % 2) return false;
        bytes.clear();
        for (size_t i = 0; i < word.size(); i += 2) {
            int byte = 0;
            for (size_t k = i; k < i + 2; ++k) {
                const char c = word[k];
                const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                if (digit < 0) return false;
                byte = byte * 16 + digit;
            }
            bytes += static_cast<char>(byte);
        }
        return true;
    }
    // True when nothing but white space is left, which is how callers refuse extra words at the
    // end of a line.
    bool End() {
        std::string rest;
        return !(m_in >> rest);
    }

private:
    std::istringstream m_in;
};

}  // namespace

std::string FormatPluginState(const PluginState& state) {
    std::string text = std::string(kMagic) + " " + std::to_string(kPluginStateVersion) + "\n";
    text += "master " + Bits(state.master) + "\n";
    // An empty path would leave no word to read back, so "-" stands for it; it cannot be mistaken
    // for hex digits.
    text += "kit " + (state.kitPath.empty() ? std::string("-") : Hex(state.kitPath)) + "\n";
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const PluginSlotState& s = state.slots[static_cast<size_t>(slot)];
        // Slots are numbered from 1 in the text. The archive's byte count ends the line, so the
        // archive itself may hold line breaks or words like "end" without confusing the parser.
        text += "slot " + std::to_string(slot + 1) + " note " + std::to_string(s.note) + " level " + Bits(s.level) +
                " pan " + Bits(s.pan) + " second " + std::to_string(s.rules.secondNote) + " choke " +
                std::to_string(s.rules.chokeGroup) + " " + std::to_string(s.rules.chokeMs) + " trigger " +
                std::to_string(static_cast<int>(s.rules.trigger)) + " polyphony " + std::to_string(s.rules.polyphony) +
                " output " + (s.ownOutput ? "own" : "main") + " archive " + std::to_string(s.archive.size()) + "\n";
        text += s.archive;
        // This line break is not part of the counted size; the parser expects it right after the
        // archive.
        text += "\n";
    }
    text += "end\n";
    return text;
}

bool ParsePluginState(const std::string& text, PluginState& state, std::string& error) {
    size_t at = 0;
    // Takes the line up to the next line break and moves at behind it. A last line without its
    // line break counts as missing.
    const auto nextLine = [&](std::string& line) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;
        line = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string line;
    if (!nextLine(line) || line.compare(0, std::strlen(kMagic) + 1, std::string(kMagic) + " ") != 0) {
        error = "not a Vandra plugin state";
        return false;
    }
    long long version = 0;
    {
        Line header(line);
        // The result can be ignored: the prefix was compared above, and this call only moves the
        // reader on to the version.
        header.Word(kMagic);
        if (!header.Integer(1, 1000000, version) || !header.End()) {
            error = "the state's version cannot be read";
            return false;
        }
    }
    if (version > kPluginStateVersion) {
        error = "the state was saved by a newer version (" + std::to_string(version) + ")";
        return false;
    }
    PluginState parsed;
    {
        // The comma operator sets the error text and then yields false as the return value.
        if (!nextLine(line)) return error = "the state ends early", false;
        Line master(line);
        if (!master.Word("master") || !master.Fraction(parsed.master) || !master.End())
            return error = "the master level cannot be read", false;
    }
    {
        if (!nextLine(line)) return error = "the state ends early", false;
        Line kit(line);
        std::string hex;
        if (!kit.Word("kit")) return error = "the kit path cannot be read", false;
        // Compared as a whole line, so "-" with anything after it goes on to HexText and is
        // refused there.
        if (line != "kit -") {
            if (!kit.HexText(parsed.kitPath) || !kit.End()) return error = "the kit path cannot be read", false;
        }
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::string where = "slot " + std::to_string(slot + 1);
        if (!nextLine(line)) return error = "the state ends before " + where, false;
        PluginSlotState& s = parsed.slots[static_cast<size_t>(slot)];
        Line fields(line);
        long long number = 0, note = 0, second = 0, group = 0, ms = 0, trigger = 0, polyphony = 0, size = 0;
        // The chain stops at the first mismatch and reads in the order the writer uses. Requiring
        // exactly slot + 1 as the number is what refuses a missing, repeated or reordered slot.
        bool ok = fields.Word("slot") && fields.Integer(slot + 1, slot + 1, number) && fields.Word("note") &&
                  fields.Integer(0, 127, note) && fields.Word("level") && fields.Fraction(s.level) &&
                  fields.Word("pan") && fields.Fraction(s.pan) && fields.Word("second") &&
                  fields.Integer(PlayRules::kNoSecondNote, 127, second) && fields.Word("choke") &&
                  fields.Integer(PlayRules::kNoChokeGroup, PlayRules::kChokeGroups, group) &&
                  fields.Integer(PlayRules::kMinChokeMs, PlayRules::kMaxChokeMs, ms) && fields.Word("trigger") &&
                  fields.Integer(0, 2, trigger) && fields.Word("polyphony") &&
                  fields.Integer(PlayRules::kMinPolyphony, PlayRules::kMaxPolyphony, polyphony) &&
                  fields.Word("output");
        std::string output;
        if (ok) {
            // Word can only compare, so the output's name is cut from the line itself: " output "
            // is 8 characters long, and the name runs to the next space. Word then steps the
            // reader over the same name.
            const size_t word = line.find(" output ");
            const size_t begin = word + 8;
            output = line.substr(begin, line.find(' ', begin) - begin);
            ok = (output == "main" || output == "own") && fields.Word(output.c_str()) && fields.Word("archive") &&
                 fields.Integer(1, 64 * 1024 * 1024, size) && fields.End();
        }
        if (!ok) return error = where + " cannot be read", false;
        // Compares with the bytes left instead of adding to at, so a large size cannot wrap. With
        // 10 bytes left, a size of 10 is refused because no byte remains for the line break; a
        // size of 9 passes if the tenth is one.
        if (static_cast<size_t>(size) > text.size() - at || text.size() - at - static_cast<size_t>(size) < 1 ||
            text[at + static_cast<size_t>(size)] != '\n')
            return error = "the archive of " + where + " runs past its end", false;
        s.archive = text.substr(at, static_cast<size_t>(size));
        at += static_cast<size_t>(size) + 1;
        s.note = static_cast<int>(note);
        s.rules.secondNote = static_cast<int>(second);
        s.rules.chokeGroup = static_cast<int>(group);
        s.rules.chokeMs = static_cast<int>(ms);
        // Integer has already limited the number to 0..2 before this cast.
        s.rules.trigger = static_cast<TriggerMode>(trigger);
        s.rules.polyphony = static_cast<int>(polyphony);
        s.ownOutput = output == "own";
    }
    // Nothing may follow the line break after "end", so text appended to a state makes it invalid.
    if (!nextLine(line) || line != "end" || at != text.size()) return error = "the state does not end where it should", false;
    state = parsed;
    return true;
}
