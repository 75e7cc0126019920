/*
 * Turns the bytes of a kit file into checked lines and formats kit values back into text. Reading
 * runs from ParseKitFile through DecodeKitLines, which splits and decodes, to ParseKitLine, which
 * sorts each line into instrument, blank or unreadable. IsKitFileContent then weighs the two
 * resulting lists against each other. Nothing here touches the kit, keeps state or throws on bad
 * numbers, so a caller can judge a whole file before using any of it.
 */
#include "model/KitFileFormat.h"

#include "model/TextEncoding.h"

#include <cmath>
#include <cstdint>
#include <cwctype>
#include <sstream>
#include <utility>
#include <vector>

namespace {

std::optional<int> ParseInteger(const std::wstring& field) {
    size_t i = 0;
    while (i < field.size() && std::iswspace(static_cast<wint_t>(field[i]))) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == L'+' || field[i] == L'-')) negative = field[i++] == L'-';
    if (i >= field.size() || field[i] < L'0' || field[i] > L'9') return std::nullopt;
    std::int64_t value = 0;
    for (; i < field.size() && field[i] >= L'0' && field[i] <= L'9'; ++i) {
        value = value * 10 + (field[i] - L'0');
        // Stopping one past INT32_MAX keeps the 64-bit sum from overflowing on long digit runs,
        // yet lets "-2147483648" through; the same digits without the minus are refused after the
        // loop.
        if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int>(value);
}

int Limit127(int value) { return value < 0 ? 0 : value > 127 ? 127 : value; }

// A mixer value 0..1 times a scale, truncated; outside values (never expected) are limited.
int ScaledValue(double value, double scale) {
    if (!std::isfinite(value)) return 0;
    // The value is clamped while still a double, because casting one outside the int range is
    // undefined. A pan of 1.0 gives 128 and is limited to 127; a level of 0.5 gives 63.5 and
    // becomes 63.
    return Limit127(static_cast<int>(std::fmax(-1.0, std::fmin(value * scale, 1000.0))));
}

}  // namespace

KitLineKind ParseKitLine(const std::wstring& line, KitLine& parsed) {
    bool blank = true;
    for (wchar_t c : line)
        if (!std::iswspace(static_cast<wint_t>(c))) blank = false;
    if (blank) return KitLineKind::Blank;
    std::vector<std::wstring> fields(1);
    for (wchar_t c : line) {
        if (c == L',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    const std::optional<int> slot = ParseInteger(fields[0]);
    if (!slot || fields.size() < 2) return KitLineKind::Unreadable;
    // Reset only once the line is accepted, so a blank or unreadable line leaves the caller's
    // object alone.
    parsed = KitLine{};
    parsed.slotNumber = *slot;
    parsed.fileName = fields[1];
    if (fields.size() > 2) parsed.note = ParseInteger(fields[2]);
    if (fields.size() > 3) parsed.level = Limit127(ParseInteger(fields[3]).value_or(127));
    if (fields.size() > 4) parsed.pan = Limit127(ParseInteger(fields[4]).value_or(64));
    return KitLineKind::Instrument;
}

int KitLevelValue(double level) { return ScaledValue(level, 127.0); }
int KitPanValue(double pan) { return ScaledValue(pan, 128.0); }

std::wstring FormatKitLine(int slot, const std::wstring& fileName, int note, double level, double pan) {
    return std::to_wstring(slot + 1) + L"," + fileName + L"," + std::to_wstring(note) + L"," +
           std::to_wstring(KitLevelValue(level)) + L"," + std::to_wstring(KitPanValue(pan));
}

double LevelFromKitValue(int value) { return value / 127.0; }

// Two divisors let both the centre and the right end come back exactly: 64 / 128 is 0.5 and 127 /
// 127 is 1.0. KitPanValue still returns the same number above 64: 100 / 127 × 128 is 100.79, cut
// to 100.
double PanFromKitValue(int value) { return value > 64 ? value / 127.0 : value / 128.0; }

void DecodeKitLines(std::string bytes, std::vector<std::wstring>& lines, std::vector<bool>& undecodable) {
    const bool utf8 = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (utf8) bytes.erase(0, 3);
    std::istringstream in(bytes);
    std::string raw;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::wstring line;
        const bool ok = utf8 ? DecodeUtf8(raw, line) : DecodeCodePage932(raw, line);
        if (!line.empty() && line.front() == L'\uFEFF') line.erase(0, 1);
        lines.push_back(ok ? line : std::wstring());
        undecodable.push_back(!ok);
    }
}

KitFileContent ParseKitFile(std::string bytes) {
    std::vector<std::wstring> lines;
    std::vector<bool> undecodable;
    DecodeKitLines(std::move(bytes), lines, undecodable);
    KitFileContent content;
    for (size_t i = 0; i < lines.size(); ++i) {
        KitLine line;
        // The flag must be looked at first: an undecodable line arrives as empty text, which
        // ParseKitLine would call Blank and nobody would report.
        const KitLineKind kind = undecodable[i] ? KitLineKind::Unreadable : ParseKitLine(lines[i], line);
        if (kind == KitLineKind::Unreadable) content.unreadable.push_back(i + 1);
        if (kind == KitLineKind::Instrument) content.lines.push_back(std::move(line));
    }
    return content;
}

bool IsKitFileContent(const KitFileContent& content) {
    return !content.lines.empty() && content.unreadable.size() <= content.lines.size();
}
