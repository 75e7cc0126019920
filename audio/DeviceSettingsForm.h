// What the Device Settings dialog does, apart from its window: which list entry a saved name
// selects, what the block size box accepts, the up-down steps, and OK, which reopens the MIDI
// ports it has to and then applies every choice, or applies nothing.
//
// Threads: GUI thread only, while output is stopped.
#pragma once

#include "audio/OutputSettings.h"

#include <string>
#include <vector>

class MidiPorts;

constexpr int kMinimumBlockSize = 16;  // DirectSound is told twice a block: smaller blocks starve it
constexpr int kBlockSizeStep = 16;
constexpr int kOmniChannelEntry = 16;  // the channel list's "OMNI"

// The entry a saved name selects: the entry equal to it; else the first entry that begins with
// it, case ignored; else none (-1). An empty name selects nothing, so that OK never opens a port
// or a device the user did not choose.
int SelectEntryForName(const std::vector<std::wstring>& entries, const std::wstring& saved);

// The one entry of a MIDI list when the system has no such device; choosing it chooses no port.
constexpr const wchar_t* kNoMidiDeviceEntry = L"(no MIDI device found)";

// One entry of a MIDI port list as shown: a port's name, or the hint that there is none.
struct MidiListEntry {
    std::wstring m_text;
    bool m_isPort = true;
};
// The entries of a MIDI IN or OUT list: every port in the system's order, or the hint alone.
std::vector<MidiListEntry> MidiListEntries(const std::vector<std::wstring>& ports);
// The entry a list shows at first: the saved port's (SelectEntryForName), or the hint when it is
// all there is; -1 for none.
int InitialMidiEntry(const std::vector<MidiListEntry>& entries, const std::wstring& saved);

// The channel list's entry for the settings: the input channel 0..15, or 16 in omni mode.
int ChannelEntryFor(const MidiSettings& midi);

// The block size box: a whole decimal number 16..8192, blanks around it allowed.
bool ParseBlockSize(const std::wstring& text, int& frames);
// The up-down control beside it: `steps` steps of 16 from the box's value, kept in 16..8192
// (text that is no number starts from the fallback block size).
std::wstring StepBlockSize(const std::wstring& text, int steps);

// What the dialog's controls hold when OK is pressed.
struct DeviceChoices {
    OutputMode m_mode = OutputMode::DirectSound;
    bool m_outputChosen = false;  // an entry of the output list is selected
    std::wstring m_output;
    std::wstring m_blockSize;     // the box's text
    bool m_exclusive = false;
    std::wstring m_midiIn;        // empty: no port
    std::wstring m_midiOut;
    int m_channelEntry = 9;       // 0..15, or 16 for omni
};

enum class DeviceChoicesResult { Applied, BadBlockSize, MidiPortFailed };

// OK. A block size that is not accepted: "Buffer Size Error : 16 <= Buffer Size <= 8192" and
// nothing changes. A MIDI port whose choice changed is reopened (an unchanged open port stays
// open: reopening a port still open fails); when the chosen one cannot be opened, the ports
// return to what they were, "MIDI Port Cannot Open" is shown and nothing changes. Otherwise
// every choice is stored in `settings` (`In Ch` keeps its value in omni mode).
DeviceChoicesResult ApplyDeviceChoices(const DeviceChoices& choices, Settings& settings, MidiPorts& ports,
                                       void* owner = nullptr);
