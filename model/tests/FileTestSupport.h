// Test doubles of the kit view and the engine's instrument controls that the file operations report to.
#pragma once

#include "model/KitFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

// Keeps the slot of each call in call order, one list per kind of call, so a test can compare a
// whole list at once. The order between two kinds, such as replacing and replaced, cannot be read
// from it.
class RecordingKitView : public KitView {
public:
    void RefreshPad(int slot) override { pads.push_back(slot); }
    void SetTitle(const std::wstring& text) override { title = text; }
    // Only the slot is kept; the two values are dropped.
    void ShowInstrumentControls(int slot, double, double) override { knobs.push_back(slot); }
    void ShowNoteNumbers() override { ++noteLabelUpdates; }
    void CloseVoiceEditor() override { ++editorCloses; }
    void VoicesReplacing(int slot) override { replacing.push_back(slot); }
    void VoicesReplaced(int slot) override { replaced.push_back(slot); }
    std::vector<int> pads, knobs, replacing, replaced;
    std::wstring title;
    int noteLabelUpdates = 0;
    int editorCloses = 0;
};

class RecordingControls : public InstrumentControls {
public:
    void RefreshInstrument(int slot) override { refreshed.push_back(slot); }
    void SetMasterLevel(double level) override { master = level; }
    // Starts at 1.0, so a test has to use another level to prove that SetMasterLevel was called.
    double master = 1.0;
    std::vector<int> refreshed;
};
