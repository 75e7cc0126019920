#include "sequencer/SongPlayer.h"

void SongPlayer::SetSong(const Song& song) { m_song = song; }
void SongPlayer::Start() {}
void SongPlayer::Stop() {}
void SongPlayer::QueuePatternChange(int pattern) {}
void SongPlayer::SetTempo(int tempoBpm) {}
int SongPlayer::Render(int frames, EngineEvent* out, int capacity) { return 0; }
SongPosition SongPlayer::Position() const { return {}; }
long SongPlayer::PackedPosition() const { return -1; }
int SongPlayer::EventCapacityFor(int frames) { return 0; }
