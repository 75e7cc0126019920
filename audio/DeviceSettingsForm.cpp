/*
 * Turns the dialog's texts and selections into settings and back. Saved names are matched to list
 * entries, the block size text is parsed or stepped, and ApplyDeviceChoices brings it together on
 * OK. It works in a fixed order: check the block size, reopen the ports, then store. The steps
 * that can fail come before the first write to the settings, so an early return leaves them as
 * they were.
 */
#include "audio/DeviceSettingsForm.h"

#include "midi/MidiPorts.h"
#include "model/Diagnostics.h"

#include <algorithm>
#include <cwctype>

namespace {

bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
    return true;
}

// Reopens one port when its choice changed; on failure the old port is opened again.
template <class Open>
bool ReopenPort(const std::wstring& chosen, const std::wstring& current, bool isOpen, Open open) {
    // An equal name alone is not enough: a chosen port that is closed is still opened. Nothing is
    // done when it is open or no port is wanted.
    if (chosen == current && (isOpen || chosen.empty())) return true;
    // The call is made for an empty name as well, but its answer does not count then, since no
    // port was asked for.
    if (open(chosen) || chosen.empty()) return true;
    if (isOpen) open(current);
    return false;
}

}  // namespace

int SelectEntryForName(const std::vector<std::wstring>& entries, const std::wstring& saved) {
    if (saved.empty()) return -1;
    // The exact search runs over the whole list first: with "Port 10" before "Port 1", a saved
    // "Port 1" selects the second entry, where a prefix search alone would stop at the first.
    const auto exact = std::find(entries.begin(), entries.end(), saved);
    if (exact != entries.end()) return static_cast<int>(exact - entries.begin());
    for (size_t i = 0; i < entries.size(); ++i)
        if (StartsWithIgnoringCase(entries[i], saved)) return static_cast<int>(i);
    return -1;
}

std::vector<MidiListEntry> MidiListEntries(const std::vector<std::wstring>& ports) {
    if (ports.empty()) return {MidiListEntry{kNoMidiDeviceEntry, false}};
    std::vector<MidiListEntry> entries;
    entries.reserve(ports.size());
    for (const std::wstring& port : ports) entries.push_back(MidiListEntry{port, true});
    return entries;
}

int InitialMidiEntry(const std::vector<MidiListEntry>& entries, const std::wstring& saved) {
    // Without this case the hint would be compared with the saved name like a port and normally
    // give -1.
    if (entries.size() == 1 && !entries.front().m_isPort) return 0;
    std::vector<std::wstring> names;
    names.reserve(entries.size());
    for (const MidiListEntry& entry : entries) names.push_back(entry.m_text);
    return SelectEntryForName(names, saved);
}

int ChannelEntryFor(const MidiSettings& midi) {
    if (midi.m_inOmni.load(std::memory_order_relaxed) != 0) return kOmniChannelEntry;
    const int channel = midi.m_inCh.load(std::memory_order_relaxed);
    // A stored channel outside 0..15 shows entry 9, the same as the default of DeviceChoices.
    return channel >= 0 && channel < 16 ? channel : 9;
}

bool ParseBlockSize(const std::wstring& text, int& frames) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    long long value = 0;
    size_t digits = 0;
    // At most six digits are read, so the value cannot overflow. With "1234567" the loop stops
    // before the 7, and the test for the end of the text then refuses it.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && digits < 6; ++i, ++digits)
        value = value * 10 + (text[i] - L'0');
    while (i < text.size() && std::iswspace(text[i])) ++i;
    if (digits == 0 || i != text.size() || value < kMinimumBlockSize || value > kMaxRenderFrames) return false;
    frames = static_cast<int>(value);
    return true;
}

std::wstring StepBlockSize(const std::wstring& text, int steps) {
    int frames = kFallbackBufferCount;
    if (!ParseBlockSize(text, frames)) {
        // A number outside the range still steps from the end it lies beyond.
        int parsed = 0;
        // Seven characters keep stoi within the range of int, and are enough to tell that a long
        // number lies above the limit.
        const std::wstring digits = text.substr(0, 7);
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
            parsed = std::stoi(digits);
        // "9000" starts from 8192, so one step down gives 8176; "5" starts from 16, so one step up
        // gives 32. "0" counts as no number.
        frames = parsed > kMaxRenderFrames ? kMaxRenderFrames : (parsed > 0 ? kMinimumBlockSize : kFallbackBufferCount);
    }
    // The sum is not rounded to a multiple of 16: 100 steps up to 116. From 8190 it would reach
    // 8206 and is clamped to 8192.
    const long long stepped = static_cast<long long>(frames) + static_cast<long long>(steps) * kBlockSizeStep;
    return std::to_wstring(std::clamp<long long>(stepped, kMinimumBlockSize, kMaxRenderFrames));
}

DeviceChoicesResult ApplyDeviceChoices(const DeviceChoices& choices, Settings& settings, MidiPorts& ports,
                                       void* owner) {
    int blockSize = 0;
    if (!ParseBlockSize(choices.m_blockSize, blockSize)) {
        ShowUserMessage(L"Buffer Size Error : 16 <= Buffer Size <= 8192", L"Error", MessageIcon::Error,
                        MessageButtons::Ok, owner);
        return DeviceChoicesResult::BadBlockSize;
    }
    MidiSettings& midi = settings.m_midi;
    // Taken before ReopenPort changes the port, because undoing the input below needs the earlier
    // state.
    const bool inputWasOpen = ports.InputOpen();
    const auto openInput = [&](const std::wstring& name) { return ports.OpenInputByName(name); };
    const auto openOutput = [&](const std::wstring& name) { return ports.OpenOutputByName(name); };
    bool portsOpened = ReopenPort(choices.m_midiIn, midi.m_in, inputWasOpen, openInput);
    if (portsOpened && !ReopenPort(choices.m_midiOut, midi.m_out, ports.OutputOpen(), openOutput)) {
        portsOpened = false;
        // A failed output has already been put back by ReopenPort, but the input may have been
        // switched by then. It is undone only if that call had reason to touch it: back to the old
        // name if it was open, closed otherwise.
        if (choices.m_midiIn != midi.m_in || !inputWasOpen) {
            if (inputWasOpen) ports.OpenInputByName(midi.m_in);
            else ports.CloseInput();
        }
    }
    if (!portsOpened) {
        ShowUserMessage(L"MIDI Port Cannot Open", L"Error", MessageIcon::Error, MessageButtons::Ok, owner);
        return DeviceChoicesResult::MidiPortFailed;
    }
    OutputSettings& audio = settings.m_audio;
    audio.m_mode = static_cast<int>(choices.m_mode);
    // With no entry selected the saved device name stays, even if the mode changed.
    if (choices.m_outputChosen) audio.m_output = choices.m_output;
    audio.m_bufferCount = blockSize;
    audio.m_exclMode = choices.m_exclusive ? 1 : 0;
    midi.m_in = choices.m_midiIn;
    midi.m_out = choices.m_midiOut;
    // An entry outside 0..16, such as -1 for no selection, leaves both channel and omni setting
    // alone.
    if (choices.m_channelEntry == kOmniChannelEntry) {
        midi.m_inOmni.store(1, std::memory_order_relaxed);
    } else if (choices.m_channelEntry >= 0 && choices.m_channelEntry < 16) {
        midi.m_inCh.store(choices.m_channelEntry, std::memory_order_relaxed);
        midi.m_inOmni.store(0, std::memory_order_relaxed);
    }
    return DeviceChoicesResult::Applied;
}
