/*
 * Converts the play rules of all sixteen slots to and from a small text file: a version line, then
 * one line per slot in slot order. FormatKitRules and ParseKitRules share the version line, the
 * trigger table and the slot codes, so a change to any of them alters both directions. Parsing is
 * strict and all or nothing: the first bad line ends it with a line number and a reason, and the
 * caller's rules stay untouched. PlayRulesOf and SetPlayRules carry the rules between the kit's
 * slots and the array used here.
 */
#include "model/KitRulesFile.h"

#include "model/DecimalField.h"
#include "model/FileSystem.h"
#include "model/Kit.h"

#include <vector>

namespace {

const char* const kVersionLine = "Vandra kit rules 1";
// The version line without its number. It lets the parser tell a file of another rules version
// from a file that is no rules file at all.
const char* const kVersionPrefix = "Vandra kit rules ";
constexpr size_t kSlotFields = 6;

struct TriggerName {
    TriggerMode mode;
    const char* name;
};
// Serves both directions: the parser looks up a mode by its name and the writer a name by its
// mode.
const TriggerName kTriggerNames[] = {
    {TriggerMode::OneShot, "oneshot"},
    {TriggerMode::Gate, "gate"},
    {TriggerMode::Mono, "mono"},
};

// Narrows each wide character with a plain cast, which is right only while the slot codes are
// ASCII. Wide relies on the same in the other direction.
std::string CodeOf(int slot) {
    std::string code;
    for (const wchar_t* c = InstrumentCode[static_cast<size_t>(slot)]; *c; ++c) code += static_cast<char>(*c);
    return code;
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Ignores case for A to Z only, without the locale, so a hand-edited "OneShot" or "NONE" still
// reads.
bool SameWord(const std::string& text, const std::string& word) {
    if (text.size() != word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        char w = word[i];
        if (w >= 'A' && w <= 'Z') w = static_cast<char>(w - 'A' + 'a');
        if (c != w) return false;
    }
    return true;
}

// A run of spaces and tabs separates like a single one, so no field is ever empty: "a  b\tc" gives
// three. Columns may therefore be lined up by hand.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at == line.size()) break;
        const size_t end = line.find_first_of(" \t", at);
        fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? line.size() : end;
    }
    return fields;
}

// The lines of the text without their line ends and trailing blanks; a last line end starts no
// further line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        // Empty lines are kept, so that an index plus one is still the line number an editor
        // shows.
        lines.push_back(std::move(line));
        // For a last line without a line end this lands one past the size, which ends the loop.
        at = end + 1;
    }
    return lines;
}

// One slot's line; false with the reason it cannot be taken.
bool ParseSlotLine(const std::string& line, int slot, PlayRules& rules, std::wstring& reason) {
    const std::string code = CodeOf(slot);
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.empty() || !SameWord(fields[0], code)) {
        reason = L"the line of slot " + std::to_wstring(slot + 1) + L" must begin with its code " + Wide(code);
        return false;
    }
    if (fields.size() != kSlotFields) {
        reason = L"the line of " + Wide(code) +
                 L" must hold six fields: code, second note, choke group, choke time, trigger mode, polyphony";
        return false;
    }
    PlayRules read;
    // The word is tried before the number, because "none" would fail as a decimal field.
    if (SameWord(fields[1], "none")) {
        read.secondNote = PlayRules::kNoSecondNote;
    } else if (!ReadDecimalField(fields[1], 0, 127, read.secondNote)) {
        reason = L"the second note must be 0..127 or none";
        return false;
    }
    if (!ReadDecimalField(fields[2], PlayRules::kNoChokeGroup, PlayRules::kChokeGroups, read.chokeGroup)) {
        reason = L"the choke group must be 0..8 (0: none)";
        return false;
    }
    if (!ReadDecimalField(fields[3], PlayRules::kMinChokeMs, PlayRules::kMaxChokeMs, read.chokeMs)) {
        reason = L"the choke time must be 1..500 ms";
        return false;
    }
    bool known = false;
    for (const TriggerName& t : kTriggerNames) {
        if (SameWord(fields[4], t.name)) {
            read.trigger = t.mode;
            known = true;
        }
    }
    if (!known) {
        reason = L"the trigger mode must be oneshot, gate or mono";
        return false;
    }
    if (!ReadDecimalField(fields[5], PlayRules::kMinPolyphony, PlayRules::kMaxPolyphony, read.polyphony)) {
        reason = L"the polyphony must be 1..16";
        return false;
    }
    // Assigned only when all six fields are good, so a refused line leaves no half-read rules
    // behind.
    rules = read;
    return true;
}

}  // namespace

KitPlayRules PlayRulesOf(const Kit& kit) {
    KitPlayRules rules;
    for (size_t slot = 0; slot < rules.size(); ++slot) rules[slot] = kit.m_slots[slot].Rules();
    return rules;
}

void SetPlayRules(Kit& kit, const KitPlayRules& rules) {
    for (size_t slot = 0; slot < rules.size(); ++slot) kit.m_slots[slot].SetRules(rules[slot]);
}

// The ending is added, not exchanged: "live.allprm" gets "live.allprm.rules". Loading and saving
// both take the path from here, which keeps the two files together.
std::wstring KitRulesPath(const std::wstring& kitPath) { return kitPath + L".rules"; }

std::string FormatKitRules(const KitPlayRules& rules) {
    std::string text = std::string(kVersionLine) + "\n";
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // Limited before writing, because ParseSlotLine refuses a value out of range and one such
        // value would cost the whole file on the next load.
        const PlayRules r = LimitPlayRules(rules[static_cast<size_t>(slot)]);
        // Written if a mode is missing from the table, so the line still has its six fields. A new
        // mode needs a table entry, or it would come back as gate.
        const char* trigger = "gate";
        for (const TriggerName& t : kTriggerNames)
            if (t.mode == r.trigger) trigger = t.name;
        text += CodeOf(slot) + " " + (r.secondNote == PlayRules::kNoSecondNote ? "none" : std::to_string(r.secondNote)) +
                " " + std::to_string(r.chokeGroup) + " " + std::to_string(r.chokeMs) + " " + trigger + " " +
                std::to_string(r.polyphony) + "\n";
    }
    return text;
}

bool ParseKitRules(const std::string& bytes, KitPlayRules& rules, KitRulesError& error) {
    if (bytes.size() > kMaxKitRulesFileBytes) {
        error = {0, L"the file is far larger than a rules file"};
        return false;
    }
    std::string text = bytes;
    // An editor may have saved it with a byte-order mark.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.empty() || lines[0] != kVersionLine) {
        // "Vandra kit rules 2" is reported as an unknown version, while an empty file or other
        // text is told what its first line must be.
        const bool otherVersion = !lines.empty() && lines[0].compare(0, std::string(kVersionPrefix).size(), kVersionPrefix) == 0;
        error = {1, otherVersion ? L"the file is of a rules version this program does not know"
                                 : L"the first line must be \"" + Wide(kVersionLine) + L"\""};
        return false;
    }
    KitPlayRules read;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const size_t index = static_cast<size_t>(slot) + 1;
        const int lineNumber = slot + 2;
        if (index >= lines.size()) {
            error = {lineNumber, L"the file ends before the line of " + Wide(CodeOf(slot))};
            return false;
        }
        std::wstring reason;
        if (!ParseSlotLine(lines[index], slot, read[static_cast<size_t>(slot)], reason)) {
            error = {lineNumber, reason};
            return false;
        }
    }
    for (size_t index = kSlotCount + 1; index < lines.size(); ++index) {
        if (!lines[index].empty()) {
            error = {static_cast<int>(index) + 1, L"nothing may follow the line of the last slot, " +
                                                      Wide(CodeOf(kSlotCount - 1))};
            return false;
        }
    }
    // The only place the caller's rules change, after every line has passed.
    rules = read;
    return true;
}

// The whole text is built in memory first, so the writer gets finished bytes with plain "\n" line
// ends, which SplitLines reads back as well as "\r\n".
bool WriteKitRulesFile(const std::filesystem::path& path, const KitPlayRules& rules) {
    const std::string text = FormatKitRules(rules);
    return WriteFileSafely(path, text.data(), text.size());
}
