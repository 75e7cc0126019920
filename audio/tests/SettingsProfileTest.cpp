/*
 * Checks how settings turn into section and key texts and back, using a store held in memory so
 * that no file is needed. ReadSettings asks the store for values, takes defaults for missing ones
 * and applies a rule to each text it finds. WriteSettings sends the keys in a fixed order and
 * gives up at the first refusal. The store records the order of successful writes, which lets the
 * tests compare both the values and the sequence.
 */
#include "audio/SettingsProfile.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

class MapStore : public ProfileStore {
public:
    bool ReadString(const std::wstring& section, const std::wstring& key, std::wstring& value) override {
        auto it = m_values.find({section, key});
        // Returning false without touching value is how the store reports a missing key, which is
        // different from a key stored with empty text.
        if (it == m_values.end()) return false;
        value = it->second;
        return true;
    }
    bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override {
        // Counts down to a single refusal: with 10, ten writes succeed and the eleventh sees 0 and
        // fails. The starting -1 moves away from 0, so an ordinary test gets no refusal.
        if (m_failAfter-- == 0) return false;
        m_values[{section, key}] = value;
        m_order.push_back(section + L"/" + key);
        return true;
    }
    std::map<std::pair<std::wstring, std::wstring>, std::wstring> m_values;
    std::vector<std::wstring> m_order;
    int m_failAfter = -1;
};

TEST(SettingsProfile, DefaultsWhenNothingIsStored) {
    MapStore store;
    Settings settings;
    // A missing key must replace the old name with an empty one, not leave it in place.
    settings.m_audio.m_output = L"old";
    ReadSettings(store, settings);
    EXPECT_EQ(settings.m_audio.m_mode, 0);
    EXPECT_EQ(settings.m_audio.m_output, L"");
    EXPECT_EQ(settings.m_audio.m_bufferCount, 128);
    EXPECT_EQ(settings.m_audio.m_exclMode, 0);
    EXPECT_EQ(settings.m_audio.m_samplingRate, 44100);
    EXPECT_EQ(settings.m_audio.m_lineMap[0], 1);
    EXPECT_EQ(settings.m_audio.m_lineMap[1], 2);
    EXPECT_EQ(settings.m_audio.m_lineMap[63], 0);
    EXPECT_EQ(settings.m_midi.m_in, L"");
    EXPECT_EQ(settings.m_midi.m_inCh, 9);
    EXPECT_EQ(settings.m_midi.m_inOmni, 0);
    EXPECT_EQ(settings.m_midi.m_noteOffEnable, 0);
    EXPECT_EQ(settings.m_waveMonitor, 0);
}

TEST(SettingsProfile, ValuesReadBackByTheirRules) {
    MapStore store;
    auto put = [&](const wchar_t* section, const wchar_t* key, const wchar_t* text) {
        store.m_values[{section, key}] = text;
    };
    put(L"Audio", L"Mode", L"3");
    put(L"Audio", L"BufferCount", L"0");
    put(L"Audio", L"ExclMode", L"7");
    // A negative rate comes back unchanged; no range is applied while reading.
    put(L"Audio", L"SamplingRate", L"-1");
    // An unacceptable line value becomes 0, not the default for that line, which would be 1 for
    // Line0.
    put(L"ASIOLineOut", L"Line0", L"7");
    put(L"ASIOLineOut", L"Line5", L"2");
    // A channel out of range falls back to the default 9 and is not cut to the nearest valid
    // channel.
    put(L"MIDI", L"In Ch", L"40");
    put(L"MIDI", L"In Omni", L"2");
    put(L"MIDI", L"Note Off Enable", L"5");
    // Text that is not a number reads as 0 here.
    put(L"WaveMonitor", L"Mode", L"abc");
    Settings settings;
    ReadSettings(store, settings);
    EXPECT_EQ(settings.m_audio.m_mode, 3);          // kept; it behaves as DirectSound
    EXPECT_EQ(settings.m_audio.m_bufferCount, 0);   // kept for the user; limited where used
    EXPECT_EQ(settings.m_audio.EffectiveBufferCount(), 128);
    EXPECT_EQ(settings.m_audio.m_exclMode, 1);
    EXPECT_EQ(settings.m_audio.m_samplingRate, -1);
    EXPECT_EQ(settings.m_audio.m_lineMap[0], 0);
    EXPECT_EQ(settings.m_audio.m_lineMap[5], 2);
    EXPECT_EQ(settings.m_midi.m_inCh, 9);
    EXPECT_EQ(settings.m_midi.m_inOmni, 1);
    EXPECT_EQ(settings.m_midi.m_noteOffEnable, 1);
    EXPECT_EQ(settings.m_waveMonitor, 0);
}

TEST(SettingsProfile, HugeNumbersAndLongNamesStayBounded) {
    MapStore store;
    // Twenty nines exceed even a 64-bit integer, so this checks that number parsing copes with
    // overflow and that the usable count is still 128.
    store.m_values[{L"Audio", L"BufferCount"}] = L"99999999999999999999";
    store.m_values[{L"Audio", L"Output"}] = std::wstring(1000, L'x');
    Settings settings;
    ReadSettings(store, settings);
    EXPECT_EQ(settings.m_audio.EffectiveBufferCount(), 128);
    // The 1000-character name is cut to its limit of 259 characters, not rejected.
    EXPECT_EQ(settings.m_audio.m_output.size(), 259u);
}

TEST(SettingsProfile, WritesEveryKeyButSamplingRateInOrder) {
    MapStore store;
    Settings settings;
    settings.m_audio.m_samplingRate = 48000;
    settings.m_audio.m_output = L"スピーカー";
    ASSERT_TRUE(WriteSettings(store, settings));
    // Four audio keys, 64 lines, five MIDI keys and one monitor key make 74 writes; SamplingRate
    // is missing on purpose although memory holds 48000.
    std::vector<std::wstring> expected = {L"Audio/Mode", L"Audio/Output", L"Audio/BufferCount", L"Audio/ExclMode"};
    for (int n = 0; n < 64; ++n) expected.push_back(L"ASIOLineOut/Line" + std::to_wstring(n));
    for (const wchar_t* key : {L"In", L"Out", L"In Ch", L"In Omni", L"Note Off Enable"})
        expected.push_back(std::wstring(L"MIDI/") + key);
    expected.push_back(L"WaveMonitor/Mode");
    EXPECT_EQ(store.m_order, expected);
    EXPECT_EQ((store.m_values[{L"Audio", L"Output"}]), L"スピーカー");
    EXPECT_EQ((store.m_values[{L"Audio", L"BufferCount"}]), L"128");
}

TEST(SettingsProfile, MidiValuesComeBackAsWritten) {
    MapStore store;
    Settings written;
    written.m_midi.m_in = L"MIDI 入力";
    written.m_midi.m_out = L"Out Port";
    written.m_midi.m_inCh = 3;
    written.m_midi.m_inOmni = 1;
    written.m_midi.m_noteOffEnable = 1;
    ASSERT_TRUE(WriteSettings(store, written));
    // Looks at the stored text as well, since a matching mistake in writer and reader would pass a
    // round trip unnoticed.
    EXPECT_EQ((store.m_values[{L"MIDI", L"In Ch"}]), L"3");
    Settings read;
    ReadSettings(store, read);
    EXPECT_EQ(read.m_midi.m_in, L"MIDI 入力");
    EXPECT_EQ(read.m_midi.m_out, L"Out Port");
    EXPECT_EQ(read.m_midi.m_inCh.load(), 3);
    EXPECT_EQ(read.m_midi.m_inOmni.load(), 1);
    EXPECT_EQ(read.m_midi.m_noteOffEnable.load(), 1);
}

TEST(SettingsProfile, AFailedWriteStopsAndSaysSo) {
    MapStore store;
    store.m_failAfter = 10;
    EXPECT_FALSE(WriteSettings(store, Settings{}));
    // The store would accept writes again after its one refusal, so exactly ten entries prove that
    // the writer stopped there.
    EXPECT_EQ(store.m_order.size(), 10u);
}

}  // namespace
