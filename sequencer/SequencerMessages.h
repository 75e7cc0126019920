// The private window messages with which VandraEdit drives the running program's player,
// sent to the program's main window. Their numbers lie in a block of the application range
// that no other message of the program uses (its own private messages are 32769..32993 and
// WM_APP + 0x260..0x262). The main window takes them from any sender, so every value in them
// is checked.
//
// Portable: plain numbers, no Windows header.
#pragma once

#include <cstdint>

// WM_APP (0x8000) + 0x500.
constexpr unsigned kSequencerMessageBase = 0x8500;
// Plays the song last sent from its start. wParam, lParam: 0.
constexpr unsigned kSequencerPlay = kSequencerMessageBase + 0;
// Stops playing. wParam, lParam: 0.
constexpr unsigned kSequencerStop = kSequencerMessageBase + 1;
// wParam: the pattern (0..15) to play at the end of the current one (or first, when stopped).
constexpr unsigned kSequencerChangePattern = kSequencerMessageBase + 2;
// wParam: the tempo in BPM (40..300; outside it the message is ignored).
constexpr unsigned kSequencerTempo = kSequencerMessageBase + 3;
// Answered with SendMessage's return value: pattern << 16 | step while playing, -1 stopped.
constexpr unsigned kSequencerPosition = kSequencerMessageBase + 4;
// What the program answers kSequencerPosition, kSequencerPlay and the others with when it has
// acted on the message: 1; a value it refused: 0.
constexpr long kSequencerAccepted = 1;
// The song itself comes as WM_COPYDATA with dwData kSongPayloadTag (sequencer/SongPayload.h);
// the program answers TRUE when it took the song.
