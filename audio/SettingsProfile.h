// What the settings file holds and in which order: sections, keys, defaults and the rules for
// values read back. The store underneath is the system's private-profile file in the program
// and a map in tests.
#pragma once

#include "audio/OutputSettings.h"

#include <string>

class ProfileStore {
public:
    virtual ~ProfileStore() = default;
    // False when the key (or the file) is missing.
    virtual bool ReadString(const std::wstring& section, const std::wstring& key, std::wstring& value) = 0;
    virtual bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) = 0;
};

// Reads every key; a missing or non-numeric value takes the file's default. Values are kept as
// written where the user may see them (`BufferCount`, `Mode`, `SamplingRate`: limited where they
// are used); flags read as 0 or 1, and channels and line entries out of range take their default.
void ReadSettings(ProfileStore& store, Settings& settings);
// Writes every key but `SamplingRate`, in the file's order. False as soon as a write fails.
bool WriteSettings(ProfileStore& store, const Settings& settings);

// "Line%ld" for ASIO output line n.
std::wstring AsioLineKey(int line);
