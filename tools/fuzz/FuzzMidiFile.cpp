// The Standard MIDI File reader with whatever bytes a file may hold. What it accepts must be in
// time order and made of channel messages only.
#include "midi/MidiFile.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<TimedMidiMessage> messages;
    MidiFileError error;
    if (!ReadMidiFile(data, size, 44100, messages, error)) {
        if (!messages.empty() || error.offset > size) __builtin_trap();
        return 0;
    }
    std::int64_t last = 0;
    for (const TimedMidiMessage& m : messages) {
        const std::uint32_t status = m.message & 0xFF;
        if (m.frame < last || status < 0x80 || status >= 0xF0) __builtin_trap();
        last = m.frame;
    }
    return 0;
}
