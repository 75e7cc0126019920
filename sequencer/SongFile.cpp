#include "sequencer/SongFile.h"

bool ReadSong(const std::string& text, Song& song, std::string& error) {
    error = "line 1: not read yet";
    return false;
}

std::string WriteSong(const Song& song) { return {}; }

bool SaveSongFile(const std::filesystem::path& path, const Song& song, std::string& error) {
    error = "not written yet";
    return false;
}

bool LoadSongFile(const std::filesystem::path& path, Song& song, std::string& error) {
    error = "not read yet";
    return false;
}
