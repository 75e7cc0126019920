#include "sequencer/MidiFileExport.h"

#include "model/Kit.h"

#include <algorithm>
#include <cmath>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kNoteOnChannel10 = 0x99, kNoteOffChannel10 = 0x89;

void PutBigEndian(Bytes& bytes, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A delta time as the file writes it: seven bits a byte, the highest first, the top bit set on
// all but the last.
void PutVariableLength(Bytes& bytes, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) bytes.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    bytes.push_back(groups[0]);
}

void PutChunk(Bytes& file, const char* id, const Bytes& body) {
    file.insert(file.end(), id, id + 4);
    PutBigEndian(file, static_cast<std::uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
}

struct NoteEvent {
    std::int64_t tick;
    bool on;
    int slot;
    int velocity;
};

// Ticks a step of a resolution lasts: whole, and a multiple of 50 so that a swing of any whole
// percentage (2 s / 100 of a step) falls on a whole tick too.
std::int64_t TicksPerStep(StepResolution resolution) {
    return kMidiExportTicksPerQuarter / StepsPerBeat(resolution);
}

// The step's tick from its pattern's start, by the player's rule.
std::int64_t StepTick(const Pattern& pattern, int step) {
    const std::int64_t ticks = TicksPerStep(pattern.resolution);
    if (step % 2 == 1 && step < pattern.length) return (step - 1) * ticks + 2 * pattern.swingPercent * ticks / 100;
    return step * ticks;
}

}  // namespace

std::vector<std::uint8_t> ExportSongMidi(const Song& song, const std::array<int, kSlotCount>& notes) {
    std::vector<NoteEvent> events;
    std::int64_t start = 0;
    for (int index : PatternsOfOnePass(song)) {
        const Pattern& pattern = song.patterns[static_cast<size_t>(index)];
        const int length = std::clamp(pattern.length, 1, kMaxSteps);
        // A note lasts half a step: the engine plays a drum hit to its end whatever the note-off,
        // and a sequencer that reads the file sees a note of a sensible length.
        const std::int64_t half = TicksPerStep(pattern.resolution) / 2;
        for (int step = 0; step < length; ++step) {
            const std::int64_t tick = start + StepTick(pattern, step);
            for (int slot = 0; slot < kSlotCount; ++slot) {
                const int velocity = std::min(StepVelocity(pattern, slot, step), 127);
                if (velocity <= 0) continue;
                events.push_back({tick, true, slot, velocity});
                events.push_back({tick + half, false, slot, 0});
            }
        }
        start += StepTick(pattern, length);
    }
    // In time; at one tick the note-offs first, so a note that ends where the next begins never
    // ends the new one; then in slot order.
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.on != b.on) return !a.on;
        return a.slot < b.slot;
    });

    Bytes tempo;
    const int bpm = std::clamp(song.tempoBpm, kMinTempoBpm, kMaxTempoBpm);
    const auto microseconds = static_cast<std::uint32_t>(std::lround(60000000.0 / bpm));
    tempo.insert(tempo.end(), {0x00, 0xFF, 0x51, 0x03});
    PutBigEndian(tempo, microseconds, 3);
    tempo.insert(tempo.end(), {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});  // 4/4
    tempo.insert(tempo.end(), {0x00, 0xFF, 0x2F, 0x00});

    Bytes track;
    const char name[] = "Vandra song";
    track.insert(track.end(), {0x00, 0xFF, 0x03, static_cast<std::uint8_t>(sizeof name - 1)});
    track.insert(track.end(), name, name + sizeof name - 1);
    std::int64_t last = 0;
    for (const NoteEvent& e : events) {
        PutVariableLength(track, static_cast<std::uint32_t>(e.tick - last));
        last = e.tick;
        const int note = std::clamp(notes[static_cast<size_t>(e.slot)], 0, 127);
        track.push_back(e.on ? kNoteOnChannel10 : kNoteOffChannel10);
        track.push_back(static_cast<std::uint8_t>(note));
        track.push_back(static_cast<std::uint8_t>(e.on ? e.velocity : 0));
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    Bytes file;
    Bytes header;
    PutBigEndian(header, 1, 2);  // format 1
    PutBigEndian(header, 2, 2);  // the tempo track and the notes
    PutBigEndian(header, kMidiExportTicksPerQuarter, 2);
    PutChunk(file, "MThd", header);
    PutChunk(file, "MTrk", tempo);
    PutChunk(file, "MTrk", track);
    return file;
}

std::vector<std::uint8_t> ExportSongMidi(const Song& song, const Kit& kit) {
    std::array<int, kSlotCount> notes{};
    for (int slot = 0; slot < kSlotCount; ++slot) notes[static_cast<size_t>(slot)] = kit.m_slots[static_cast<size_t>(slot)].note.load();
    return ExportSongMidi(song, notes);
}
