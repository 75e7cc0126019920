// Builds the bytes of small Standard MIDI Files for the tests, chunk by chunk.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace midifile {

using Bytes = std::vector<std::uint8_t>;

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline Bytes BigEndian(std::uint32_t value, int count) {
    Bytes bytes;
    for (int i = count - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return bytes;
}

// A chunk with its id and a length that may differ from the body's (for damaged files).
inline Bytes Chunk(const std::string& id, const Bytes& body, std::uint32_t length) {
    Bytes bytes(id.begin(), id.end());
    Append(bytes, BigEndian(length, 4));
    Append(bytes, body);
    return bytes;
}
inline Bytes Chunk(const std::string& id, const Bytes& body) {
    return Chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

// The header chunk: 14 bytes, so the first track's body starts at byte 22.
inline Bytes Header(int format, int tracks, std::uint16_t division) {
    Bytes body = BigEndian(static_cast<std::uint32_t>(format), 2);
    Append(body, BigEndian(static_cast<std::uint32_t>(tracks), 2));
    Append(body, BigEndian(division, 2));
    return Chunk("MThd", body);
}

inline Bytes Track(const Bytes& events) { return Chunk("MTrk", events); }

inline Bytes File(const Bytes& header, std::initializer_list<Bytes> chunks) {
    Bytes bytes = header;
    for (const Bytes& chunk : chunks) Append(bytes, chunk);
    return bytes;
}

// A format 1 file at 96 ticks per quarter whose notes (channel 10, the default kit's note map) lie
// three seconds or more apart, so that each starts in silence. Track 1 plays with running status
// across a text and a system-exclusive event; track 2 changes the tempo from 500000 to 1000000
// microseconds a quarter at tick 576 and to 333333 at tick 864, and plays a note at tick 576
// after track 1's. The frames at 44100 Hz:
//   tick    0: 0
//   tick  576: 576 x 0.5 s / 96                 = 3 s             = 132300
//   tick  864: 3 s + 288 x 1 s / 96             = 6 s             = 264600
//   tick 1824: 6 s + 960 x 0.333333 s / 96      = 9.33333 s       = 411599.853 -> 411600
inline Bytes TempoChangeFile() {
    const Bytes first = {
        0x00, 0x99, 0x23, 0x64,              // note on 35 (slot 1), velocity 100
        0x00, 0xFF, 0x01, 0x02, 'h', 'i',    // text: running status stays
        0x84, 0x40, 0x26, 0x50,              // +576: note 38 (slot 2) by running status
        0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,  // system exclusive: running status stays
        0x82, 0x20, 0x29, 0x40,              // +288 = 864: note 41 (slot 3)
        0x87, 0x40, 0x2D, 0x7F,              // +960 = 1824: note 45 (slot 4)
        0x00, 0xFF, 0x2F, 0x00};
    const Bytes second = {
        0x84, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // +576: tempo 1000000
        0x00, 0x99, 0x25, 0x64,                          // note 37 (slot 6) at 576, after track 1's
        0x82, 0x20, 0xFF, 0x51, 0x03, 0x05, 0x16, 0x15,  // +288 = 864: tempo 333333
        0x00, 0xFF, 0x2F, 0x00};
    return File(Header(1, 2, 96), {Track(first), Track(second)});
}

}  // namespace midifile
