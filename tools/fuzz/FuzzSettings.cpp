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

class LineStore : public ProfileStore {
public:
    LineStore(const std::uint8_t* data, std::size_t size) : m_text(reinterpret_cast<const char*>(data), size) {}
    bool ReadString(const std::wstring&, const std::wstring&, std::wstring& value) override {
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
// flat list in place of a map keeps the run's time in the code under test.
class RecordStore : public ProfileStore {
public:
    RecordStore() { m_records.reserve(96); }
    bool ReadString(const std::wstring& section, const std::wstring& key, std::wstring& value) override {
        for (size_t n = 0; n < m_records.size(); ++n) {
            const Record& record = m_records[(m_hint + n) % m_records.size()];
            if (record.m_key == key && record.m_section == section) {
                value = record.m_value;
                m_hint = (m_hint + n + 1) % m_records.size();
                return true;
            }
        }
        return false;
    }
    bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override {
        for (Record& record : m_records) {
            if (record.m_key == key && record.m_section == section) {
                record.m_value = value;
                return true;
            }
        }
        m_records.push_back({section, key, value});
        return true;
    }
    bool operator==(const RecordStore& other) const { return m_records == other.m_records; }

private:
    struct Record {
        std::wstring m_section, m_key, m_value;
        bool operator==(const Record& other) const {
            return m_section == other.m_section && m_key == other.m_key && m_value == other.m_value;
        }
    };
    std::vector<Record> m_records;
    size_t m_hint = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineStore input(data, size);
    Settings first;
    ReadSettings(input, first);
    RecordStore written;
    if (!WriteSettings(written, first)) __builtin_trap();
    Settings second;
    ReadSettings(written, second);
    RecordStore again;
    if (!WriteSettings(again, second) || !(again == written)) __builtin_trap();
    return 0;
}
