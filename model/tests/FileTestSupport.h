// Test doubles of the kit view and the engine's instrument controls, and a private folder.
#pragma once

#include "model/KitFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class RecordingKitView : public KitView {
public:
    void RefreshPad(int slot) override { pads.push_back(slot); }
    void SetTitle(const std::wstring& text) override { title = text; }
    void ShowInstrumentControls(int slot, double, double) override { knobs.push_back(slot); }
    void ShowNoteNumbers() override { ++noteLabelUpdates; }
    void CloseVoiceEditor() override { ++editorCloses; }
    void VoicesReplacing(int slot) override { replacing.push_back(slot); }
    std::vector<int> pads, knobs, replacing;
    std::wstring title;
    int noteLabelUpdates = 0;
    int editorCloses = 0;
};

class RecordingControls : public InstrumentControls {
public:
    RecordingControls() {
        levels.fill(1.0);
        pans.fill(0.5);
    }
    void RefreshInstrument(int slot) override { refreshed.push_back(slot); }
    void SetInstrumentLevel(int slot, double level) override { levels[static_cast<size_t>(slot)] = level; }
    void SetInstrumentPan(int slot, double pan) override { pans[static_cast<size_t>(slot)] = pan; }
    double InstrumentLevel(int slot) const override { return levels[static_cast<size_t>(slot)]; }
    double InstrumentPan(int slot) const override { return pans[static_cast<size_t>(slot)]; }
    std::array<double, kSlotCount> levels{}, pans{};
    std::vector<int> refreshed;
};

// A folder of its own for one test, removed afterwards. Its path is plain ASCII.
class TemporaryFolder {
public:
    TemporaryFolder() {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_path = std::filesystem::temp_directory_path() /
                 ("vandra-files-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(m_path);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::filesystem::path Path(const std::string& name) const { return m_path / name; }
    std::wstring Wide(const std::string& name) const {
        const std::string narrow = Path(name).string();
        return std::wstring(narrow.begin(), narrow.end());
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(Path(name), std::ios::binary);
        out << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_path;
};
