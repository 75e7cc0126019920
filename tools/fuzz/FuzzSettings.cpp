// The settings file's values as a user may have edited them: each line of the input answers
// the next key the reader asks for (an empty line: the key is missing). What is read is then
// written and read again; the second reading must give what was written.
#include "audio/SettingsProfile.h"
#include "model/TextEncoding.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The harness's own code carries no coverage probes: they would steer the fuzzer by it and cost
// time that belongs to the code under test.
#define HARNESS_ONLY __attribute__((no_sanitize("coverage")))

class LineStore : public ProfileStore {
public:
    LineStore(const std::uint8_t* data, std::size_t size) : m_text(reinterpret_cast<const char*>(data), size) {}
    HARNESS_ONLY bool ReadString(const std::wstring&, const std::wstring&, std::wstring& value) override {
        if (m_next > m_text.size()) return false;
        size_t end = m_text.find('\n', m_next);
        if (end == std::string_view::npos) end = m_text.size();
        m_line.assign(m_text.data() + m_next, end - m_next);
        m_next = end + 1;
        if (m_line.empty()) return false;
        // Bytes that are not UTF-8 stand for themselves, as a code page would give them.
        if (!DecodeUtf8(m_line, value)) value.assign(m_line.begin(), m_line.end());
        return true;
    }
    bool WriteString(const std::wstring&, const std::wstring&, const std::wstring&) override { return true; }

private:
    std::string_view m_text;
    std::string m_line;  // one buffer for every line: the harness's own allocations slow each run
    size_t m_next = 0;
};

// What the writer stored, in the order it stored it. The reader asks for nearly the same keys
// in nearly the same order, so a search that starts after the last hit finds most at once; a
// writer adds each key once, so its search for an earlier record of the key compares one hash
// per record, not two strings. The stores live across runs and keep their strings' memory.
class RecordStore : public ProfileStore {
public:
    HARNESS_ONLY RecordStore() { m_records.reserve(96); }
    HARNESS_ONLY void Clear() {
        m_count = 0;
        m_hint = 0;
    }
    HARNESS_ONLY bool ReadString(const std::wstring& section, const std::wstring& key, std::wstring& value) override {
        for (size_t n = 0; n < m_count; ++n) {
            const Record& record = m_records[(m_hint + n) % m_count];
            if (record.m_key == key && record.m_section == section) {
                value = record.m_value;
                m_hint = (m_hint + n + 1) % m_count;
                return true;
            }
        }
        return false;
    }
    HARNESS_ONLY bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override {
        const std::uint64_t hash = Hash(section, key);
        for (size_t n = 0; n < m_count; ++n) {
            Record& record = m_records[n];
            if (record.m_hash == hash && record.m_key == key && record.m_section == section) {
                record.m_value = value;
                return true;
            }
        }
        if (m_count == m_records.size()) m_records.emplace_back();
        Record& record = m_records[m_count++];
        record.m_hash = hash;
        record.m_section = section;
        record.m_key = key;
        record.m_value = value;
        return true;
    }
    HARNESS_ONLY bool operator==(const RecordStore& other) const {
        if (m_count != other.m_count) return false;
        for (size_t n = 0; n < m_count; ++n) {
            const Record& a = m_records[n];
            const Record& b = other.m_records[n];
            if (a.m_section != b.m_section || a.m_key != b.m_key || a.m_value != b.m_value) return false;
        }
        return true;
    }

private:
    struct Record {
        std::uint64_t m_hash = 0;
        std::wstring m_section, m_key, m_value;
    };
    // FNV-1a over both names, with the section's end marked so "ab"+"c" differs from "a"+"bc".
    HARNESS_ONLY static std::uint64_t Hash(const std::wstring& section, const std::wstring& key) {
        std::uint64_t hash = 14695981039346656037ull;
        for (wchar_t c : section) hash = (hash ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
        hash = (hash ^ 0xFFFFu) * 1099511628211ull;
        for (wchar_t c : key) hash = (hash ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
        return hash;
    }
    std::vector<Record> m_records;
    size_t m_count = 0;
    size_t m_hint = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineStore input(data, size);
    Settings first;
    ReadSettings(input, first);
    static RecordStore written;
    written.Clear();
    if (!WriteSettings(written, first)) __builtin_trap();
    Settings second;
    ReadSettings(written, second);
    static RecordStore again;
    again.Clear();
    if (!WriteSettings(again, second) || !(again == written)) __builtin_trap();
    return 0;
}
