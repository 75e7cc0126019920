// The settings file's values as a user may have edited them: each line of the input answers
// the next key the reader asks for (an empty line: the key is missing). What is read is then
// written and read again; the second reading must give what was written.
#include "audio/SettingsProfile.h"
#include "model/TextEncoding.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace {

class LineStore : public ProfileStore {
public:
    LineStore(const std::uint8_t* data, std::size_t size) : m_text(reinterpret_cast<const char*>(data), size) {}
    bool ReadString(const std::wstring&, const std::wstring&, std::wstring& value) override {
        if (m_next > m_text.size()) return false;
        size_t end = m_text.find('\n', m_next);
        if (end == std::string::npos) end = m_text.size();
        const std::string line = m_text.substr(m_next, end - m_next);
        m_next = end + 1;
        if (line.empty()) return false;
        // Bytes that are not UTF-8 stand for themselves, as a code page would give them.
        if (!DecodeUtf8(line, value)) value.assign(line.begin(), line.end());
        return true;
    }
    bool WriteString(const std::wstring&, const std::wstring&, const std::wstring&) override { return true; }

private:
    std::string m_text;
    size_t m_next = 0;
};

class MapStore : public ProfileStore {
public:
    bool ReadString(const std::wstring& section, const std::wstring& key, std::wstring& value) override {
        auto found = m_values.find({section, key});
        if (found == m_values.end()) return false;
        value = found->second;
        return true;
    }
    bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override {
        m_values[{section, key}] = value;
        return true;
    }
    bool operator==(const MapStore& other) const { return m_values == other.m_values; }

private:
    std::map<std::pair<std::wstring, std::wstring>, std::wstring> m_values;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineStore input(data, size);
    Settings first;
    ReadSettings(input, first);
    MapStore written;
    if (!WriteSettings(written, first)) __builtin_trap();
    Settings second;
    ReadSettings(written, second);
    MapStore again;
    if (!WriteSettings(again, second) || !(again == written)) __builtin_trap();
    return 0;
}
