/*
 * Turns the bytes of a MIDI file into channel messages with sample frames, in two passes. The
 * first walks the chunks and collects messages and tempo changes from all tracks, each stamped
 * with its absolute tick. The second sorts both lists by tick and converts ticks to frames, which
 * has to wait until every track is read because a tempo change in one track moves the events of
 * the others. Each failure stops the reading, records a text and a byte offset, and leaves the
 * caller's list empty.
 */
#include "midi/MidiFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 beats a minute
// Ticks and time numerators stay below this, so that every sum and product of the timing fits in
// 64 bits; a file that needs more is refused rather than played at wrapped-around times.
constexpr std::uint64_t kTimeLimit = std::uint64_t(1) << 62;

struct TickedMessage {
    std::uint64_t tick;
    std::uint32_t message;
    std::size_t offset;  // where the event starts, for errors found after reading
};

// Kept apart from the messages because a change in one track applies to all of them.
struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsecondsPerQuarter;
    std::size_t offset;
};

// How ticks become seconds: each tick lasts unit / denominator seconds, where unit is the tempo
// (microseconds per quarter, denominator 10^6 x ticks per quarter) or, for SMPTE divisions, a
// fixed number (1, or 1001 for 29.97 frames a second, over frames a second x ticks per frame).
struct TimeBase {
    bool followsTempo = true;
    std::uint64_t unit = kDefaultTempo;
    std::uint64_t denominator = 1;
};

// Takes at most four bytes; with more, the first ones would be shifted out. The bytes 07 A1 20
// give 500000.
std::uint32_t BigEndian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Bytes outside printable ASCII become '?', so a damaged chunk name cannot put control characters
// into the error text.
std::string ChunkName(const std::uint8_t* id) {
    std::string name;
    for (int i = 0; i < 4; ++i) name += (id[i] >= 0x20 && id[i] < 0x7F) ? static_cast<char>(id[i]) : '?';
    return name;
}

// Both numbers are passed as long long, so a format must use the ll length, as in %lld. Arguments
// a format does not use are ignored, and text beyond 159 characters is cut.
std::string Format(const char* format, long long a = 0, long long b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Serves one file: Read adds to lists that are not cleared, so each file needs a new Reader. It
// borrows the bytes and the error object, and both must outlive it.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size, MidiFileError& error) : m_data(data), m_size(size), m_error(error) {}

    bool Read(int frameRate, std::vector<TimedMidiMessage>& messages) {
        if (!ReadHeader()) return false;
        std::size_t position = m_headerEnd;
        // Only MTrk chunks count towards the header's number; chunks with other names are stepped
        // over. Bytes after the last expected track are not looked at, and a header that announces
        // no tracks gives an empty list.
        for (int track = 1; track <= m_trackCount;) {
            if (position == m_size)
                return Fail(Format("the file ends after %lld of its %lld tracks", track - 1, m_trackCount), position);
            if (m_size - position < 8) return Fail("the file ends inside a chunk header", position);
            const std::uint8_t* id = m_data + position;
            const std::uint32_t length = BigEndian(id + 4, 4);
            // Position does not pass m_size, so the subtraction cannot wrap, whereas adding a
            // length near 2^32 to position could where size_t has 32 bits.
            if (length > m_size - position - 8)
                return Fail("chunk '" + ChunkName(id) + Format("' of length %lld runs past the end of the file", length),
                            position);
            if (std::memcmp(id, "MTrk", 4) == 0) {
                if (!ReadTrack(track, position + 8, position + 8 + length)) return false;
                ++track;
            }
            // The declared length leads to the next chunk, even when the track's end event came
            // earlier.
            position += 8 + static_cast<std::size_t>(length);
        }
        return Time(frameRate, messages);
    }

private:
    // Returns false in every case, so that a caller can record the error and leave in one
    // statement.
    bool Fail(const std::string& text, std::size_t offset) {
        m_error.text = text + " at byte " + std::to_string(offset);
        m_error.offset = offset;
        return false;
    }

    bool ReadHeader() {
        if (m_size < 4 || std::memcmp(m_data, "MThd", 4) != 0) return Fail("not a MIDI file", 0);
        if (m_size < 8) return Fail("the file ends inside its header", 4);
        const std::uint32_t length = BigEndian(m_data + 4, 4);
        if (length > m_size - 8) return Fail(Format("header of length %lld runs past the end of the file", length), 0);
        if (length < 6) return Fail(Format("header of length %lld is too short", length), 4);
        // A header may be longer than the six bytes used here; the rest is skipped.
        m_headerEnd = 8 + static_cast<std::size_t>(length);
        const std::uint32_t format = BigEndian(m_data + 8, 2);
        if (format == 2) return Fail("format 2 (independent patterns) cannot be played", 8);
        if (format > 2) return Fail(Format("unknown format %lld", format), 8);
        m_trackCount = static_cast<int>(BigEndian(m_data + 10, 2));
        const std::uint32_t division = BigEndian(m_data + 12, 2);
        if (division & 0x8000) {
            // The high byte holds the frame rate as a negative number. Division 0xE728 means -25
            // and 40: 25 frames a second with 40 ticks each, so a tick lasts 1/1000 second.
            const int framesPerSecond = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
            const std::uint64_t ticksPerFrame = division & 0xFF;
            if (ticksPerFrame == 0) return Fail("division 0 (no ticks per SMPTE frame)", 12);
            m_timeBase.followsTempo = false;
            if (framesPerSecond == 24 || framesPerSecond == 25 || framesPerSecond == 30) {
                m_timeBase.unit = 1;
                m_timeBase.denominator = static_cast<std::uint64_t>(framesPerSecond) * ticksPerFrame;
            } else if (framesPerSecond == 29) {  // 29.97 frames a second: 30000 frames in 1001 seconds
                m_timeBase.unit = 1001;
                m_timeBase.denominator = 30000 * ticksPerFrame;
            } else {
                return Fail(Format("unknown SMPTE frame rate %lld", -framesPerSecond), 12);
            }
        } else {
            if (division == 0) return Fail("division 0 (no ticks per quarter note)", 12);
            // The product needs 64 bits, as it reaches about 3.3 x 10^10. With 96 ticks per
            // quarter and the default tempo, a tick lasts 500000 / 96000000 = 1/192 second.
            m_timeBase.denominator = 1000000ull * division;
        }
        return true;
    }

    // A variable-length number of at most four bytes, ending before end.
    enum class Number { Ok, Cut, TooLong };
    // Each byte gives seven bits, highest first, and a set top bit means that another follows. The
    // bytes 81 48 give 1 x 128 + 72 = 200. Position moves past the bytes read even on failure,
    // which is why callers report the start of the event instead.
    Number ReadNumber(std::size_t& position, std::size_t end, std::uint32_t& value) const {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (position == end) return Number::Cut;
            const std::uint8_t byte = m_data[position++];
            value = (value << 7) | (byte & 0x7F);
            if (!(byte & 0x80)) return Number::Ok;
        }
        return Number::TooLong;
    }

    // Collects the events of one track, whose ticks count from 0 again. A track may end at its end
    // event or simply at the end of the chunk, but not inside an event.
    bool ReadTrack(int track, std::size_t position, std::size_t end) {
        const std::string name = "track " + std::to_string(track);
        const auto cut = [&](std::size_t eventStart) { return Fail(name + " ends inside an event", eventStart); };
        std::uint64_t tick = 0;
        std::uint8_t running = 0;  // meta and system-exclusive events leave it as it is
        while (position < end) {
            const std::size_t eventStart = position;
            std::uint32_t delta = 0;
            const Number number = ReadNumber(position, end, delta);
            if (number == Number::Cut) return cut(eventStart);
            if (number == Number::TooLong) return Fail(name + " has a delta time longer than four bytes", eventStart);
            tick += delta;
            // The tick was below 2^62 and a delta is below 2^28, so the sum cannot wrap before
            // this test.
            if (tick >= kTimeLimit) return Fail(name + " runs to a tick too late to play", eventStart);
            if (position == end) return cut(eventStart);
            std::uint8_t status = m_data[position];
            // A clear top bit means the event reuses the last channel status. The byte is then its
            // first data byte, so position stays on it. After 90 3C 40, the bytes 00 3E 40 form
            // another 0x90 message. Zero can stand for no status yet because real ones have the
            // top bit set.
            if (status & 0x80) {
                ++position;
            } else if (running == 0) {
                return Fail(name + Format(" has an event without a status byte (data 0x%02llX)", status), position);
            } else {
                status = running;
            }
            if (status < 0xF0) {
                running = status;
                const int kind = status >> 4;
                // Program changes (0xC) and channel pressure (0xD) carry one data byte, the other
                // channel messages two.
                const int dataBytes = (kind == 0xC || kind == 0xD) ? 1 : 2;
                std::uint32_t message = status;
                for (int i = 0; i < dataBytes; ++i) {
                    if (position == end) return cut(eventStart);
                    const std::uint8_t byte = m_data[position];
                    if (byte & 0x80) return Fail(name + Format(" has byte 0x%02llX where a data byte belongs", byte), position);
                    // Packs the first data byte above the status and the second above that: 90 3C
                    // 40 becomes 0x403C90.
                    message |= static_cast<std::uint32_t>(byte) << (8 * (i + 1));
                    ++position;
                }
                m_messages.push_back({tick, message, eventStart});
            } else if (status == 0xFF || status == 0xF0 || status == 0xF7) {
                // System-exclusive events keep -1, which no byte can equal, so they are not taken
                // for a tempo change or a track end.
                int type = -1;
                if (status == 0xFF) {
                    if (position == end) return cut(eventStart);
                    type = m_data[position++];
                }
                std::uint32_t length = 0;
                const Number lengthNumber = ReadNumber(position, end, length);
                if (lengthNumber == Number::Cut) return cut(eventStart);
                if (lengthNumber == Number::TooLong) return Fail(name + " has a length longer than four bytes", eventStart);
                if (length > end - position) return cut(eventStart);
                if (type == 0x51) {
                    if (length != 3) return Fail(name + Format(" has a tempo change of length %lld", length), eventStart);
                    const std::uint32_t tempo = BigEndian(m_data + position, 3);
                    // At a tempo of 0 ticks would take no time, and all later events would fall on
                    // one moment.
                    if (tempo == 0) return Fail(name + " sets a tempo of 0", eventStart);
                    m_tempos.push_back({tick, tempo, eventStart});
                }
                position += length;
                if (type == 0x2F) break;  // end of track: whatever follows in the chunk is not part of it
            } else {
                return Fail(name + Format(" has status byte 0x%02llX, which cannot stand in a file", status), position - 1);
            }
        }
        return true;
    }

    // Puts the messages of all tracks in time order and gives each its frame: the exact time of
    // its tick as a fraction, rounded once, so that no error builds up across tempo changes.
    bool Time(int frameRate, std::vector<TimedMidiMessage>& messages) {
        if (frameRate <= 0) return Fail("no frame rate", 0);
        const auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
        // The sort must be stable: messages with equal ticks keep file order, and of several tempo
        // changes at one tick the last one holds.
        std::stable_sort(m_messages.begin(), m_messages.end(), byTick);
        std::stable_sort(m_tempos.begin(), m_tempos.end(), byTick);
        std::vector<TimedMidiMessage> timed;
        timed.reserve(m_messages.size());
        std::uint64_t segmentTick = 0;
        std::uint64_t segmentTime = 0;  // numerator of the time at segmentTick
        std::uint64_t unit = m_timeBase.unit;
        std::size_t nextTempo = 0;
        const std::uint64_t rate = static_cast<std::uint64_t>(frameRate);
        for (const TickedMessage& event : m_messages) {
            // Closes the current segment at each change up to the event. With 96 ticks per
            // quarter, the default tempo and a change to 250000 at tick 96, an event at tick 192
            // gets 96 x 500000 + 96 x 250000 = 72000000, or 0.75 second after division by
            // 96000000.
            while (nextTempo < m_tempos.size() && m_tempos[nextTempo].tick <= event.tick) {
                const TempoChange& change = m_tempos[nextTempo++];
                // SMPTE ticks have a fixed length, so the change is used up without effect.
                if (!m_timeBase.followsTempo) continue;
                if (!Advance(segmentTime, change.tick - segmentTick, unit)) return Fail("tempo change too late to play", change.offset);
                segmentTick = change.tick;
                unit = change.microsecondsPerQuarter;
            }
            std::uint64_t time = segmentTime;
            if (!Advance(time, event.tick - segmentTick, unit)) return Fail("event too late to play", event.offset);
            // Splitting off whole seconds keeps the products small. Adding half the divisor then
            // rounds to the nearest frame: tick 1 of the default tempo at 96 ticks per quarter
            // falls at 229.69 frames for a rate of 44100 and becomes 230.
            const std::uint64_t whole = time / m_timeBase.denominator;
            const std::uint64_t rest = time % m_timeBase.denominator;
            if (whole > kTimeLimit / rate) return Fail("event too late to play", event.offset);
            // rest < denominator < 2^40, so rest x rate x 2 stays far below 2^64.
            const std::uint64_t frame = whole * rate + (2 * rest * rate + m_timeBase.denominator) / (2 * m_timeBase.denominator);
            timed.push_back({static_cast<std::int64_t>(frame), event.message});
        }
        // The caller's list is touched only here, once every event has a frame.
        messages.swap(timed);
        return true;
    }

    // Adds ticks x unit unless the sum would pass kTimeLimit. Dividing the room left avoids an
    // overflowing product, and a zero tick count is kept from the division. On failure time is
    // unchanged.
    static bool Advance(std::uint64_t& time, std::uint64_t ticks, std::uint64_t unit) {
        if (ticks != 0 && unit > (kTimeLimit - time) / ticks) return false;
        time += ticks * unit;
        return true;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    MidiFileError& m_error;
    std::size_t m_headerEnd = 0;
    int m_trackCount = 0;
    TimeBase m_timeBase;
    std::vector<TickedMessage> m_messages;
    std::vector<TempoChange> m_tempos;
};

}  // namespace

bool ReadMidiFile(const std::uint8_t* data, std::size_t size, int frameRate, std::vector<TimedMidiMessage>& messages,
                  MidiFileError& error) {
    messages.clear();
    error = MidiFileError();
    // A null pointer is treated as an empty file and fails as not being MIDI.
    if (!data) size = 0;
    static const std::uint8_t kNothing = 0;
    Reader reader(data ? data : &kNothing, size, error);
    return reader.Read(frameRate, messages);
}
