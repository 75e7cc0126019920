/*
 * Moves the settings between memory and a ProfileStore, key by key, with numbers stored as decimal
 * text. ReadSettings goes through helpers that turn missing or unusable text into a value, so it
 * has no failure to report. WriteSettings stops at the first failed write and leaves the earlier
 * keys written, which is why SettingsFile::Write points it at a temporary file. Both directions
 * must use the same section and key names, or a stored value falls back to its default at the next
 * read.
 */
#include "audio/SettingsProfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

const wchar_t kAudio[] = L"Audio";
const wchar_t kLines[] = L"ASIOLineOut";
const wchar_t kMidi[] = L"MIDI";
const wchar_t kWaveMonitor[] = L"WaveMonitor";

// A leading number counts and the rest is ignored: "12 ms" gives 12 and "-1" gives -1, while "abc"
// has no digits and gives `fallback`.
int ReadInt(ProfileStore& store, const wchar_t* section, const std::wstring& key, int fallback) {
    std::wstring text;
    if (!store.ReadString(section, key, text)) return fallback;
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    // wcstol sets errno on overflow but does not clear it on success, so an old ERANGE would spoil
    // a good value.
    errno = 0;
    long value = std::wcstol(begin, &end, 10);
    if (end == begin) return fallback;
    // Too large a number is clamped, not replaced by the fallback: "99999999999" gives INT_MAX.
    // The two comparisons matter where long is wider than int.
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return value < 0 ? INT_MIN : INT_MAX;
    return static_cast<int>(value);
}

std::wstring ReadText(ProfileStore& store, const wchar_t* section, const wchar_t* key) {
    std::wstring text;
    if (!store.ReadString(section, key, text)) return std::wstring();
    // The same limit as in FriendlyName of the WASAPI endpoints, so a long device name still
    // compares equal after being stored.
    if (text.size() > kMaxNameLength) text.resize(kMaxNameLength);
    return text;
}

int ReadFlag(ProfileStore& store, const wchar_t* section, const wchar_t* key) {
    return ReadInt(store, section, key, 0) != 0 ? 1 : 0;
}

int LineDefault(int line) { return line == 0 ? 1 : line == 1 ? 2 : 0; }

bool WriteInt(ProfileStore& store, const wchar_t* section, const std::wstring& key, int value) {
    return store.WriteString(section, key, std::to_wstring(value));
}

}  // namespace

std::wstring AsioLineKey(int line) { return L"Line" + std::to_wstring(line); }

void ReadSettings(ProfileStore& store, Settings& settings) {
    OutputSettings& audio = settings.m_audio;
    audio.m_mode = ReadInt(store, kAudio, L"Mode", 0);
    audio.m_output = ReadText(store, kAudio, L"Output");
    audio.m_bufferCount = ReadInt(store, kAudio, L"BufferCount", kFallbackBufferCount);
    audio.m_exclMode = ReadFlag(store, kAudio, L"ExclMode");
    audio.m_samplingRate = ReadInt(store, kAudio, L"SamplingRate", kEngineRate);
    for (int n = 0; n < kAsioLineCount; ++n) {
        int value = ReadInt(store, kLines, AsioLineKey(n), LineDefault(n));
        audio.m_lineMap.Set(n, value);  // outside 0..2 routes nowhere
    }
    MidiSettings& midi = settings.m_midi;
    midi.m_in = ReadText(store, kMidi, L"In");
    midi.m_out = ReadText(store, kMidi, L"Out");
    const int channel = ReadInt(store, kMidi, L"In Ch", 9);
    // A channel outside 0..15 is not clamped: 16 gives 9, not 15. Relaxed order makes each store
    // atomic by itself but does not publish the strings set above.
    midi.m_inCh.store(channel >= 0 && channel <= 15 ? channel : 9, std::memory_order_relaxed);
    midi.m_inOmni.store(ReadFlag(store, kMidi, L"In Omni"), std::memory_order_relaxed);
    midi.m_noteOffEnable.store(ReadFlag(store, kMidi, L"Note Off Enable"), std::memory_order_relaxed);
    settings.m_waveMonitor = ReadFlag(store, kWaveMonitor, L"Mode");
}

bool WriteSettings(ProfileStore& store, const Settings& settings) {
    const OutputSettings& audio = settings.m_audio;
    bool ok = WriteInt(store, kAudio, L"Mode", audio.m_mode) && store.WriteString(kAudio, L"Output", audio.m_output) &&
              WriteInt(store, kAudio, L"BufferCount", audio.m_bufferCount) &&
              WriteInt(store, kAudio, L"ExclMode", audio.m_exclMode);
    // A failure so far skips the loop, and a failing line ends it.
    for (int n = 0; ok && n < kAsioLineCount; ++n) ok = WriteInt(store, kLines, AsioLineKey(n), audio.m_lineMap[n]);
    const MidiSettings& midi = settings.m_midi;
    return ok && store.WriteString(kMidi, L"In", midi.m_in) && store.WriteString(kMidi, L"Out", midi.m_out) &&
           WriteInt(store, kMidi, L"In Ch", midi.m_inCh.load(std::memory_order_relaxed)) &&
           WriteInt(store, kMidi, L"In Omni", midi.m_inOmni.load(std::memory_order_relaxed)) &&
           WriteInt(store, kMidi, L"Note Off Enable", midi.m_noteOffEnable.load(std::memory_order_relaxed)) &&
           WriteInt(store, kWaveMonitor, L"Mode", settings.m_waveMonitor);
}
