// The main window's sixteen instrument columns and its private messages, apart from any window:
// which control belongs to which instrument, the pad colours, and how a message or command id
// maps back to an instrument.
#pragma once

#include "model/EngineDimensions.h"
#include "resources/resource.h"

#include <array>
#include <cstdint>
#include <string>

struct PadColour {
    uint8_t r, g, b;
};

struct InstrumentColumn {
    const wchar_t* code;    // "BD" .. "MA"
    int padId;
    int nameButtonId;
    int levelKnobId;
    int panKnobId;
    int columnNumberId;
    int noteNumberId;
    int chokeGroupId;       // the slot's choke group, under its pad
    PadColour colour;
};

constexpr int kInstrumentCount = kSlotCount;
extern const std::array<InstrumentColumn, kInstrumentCount> kInstrumentColumns;

// Private messages of the main window (wParam = knob value 0..100).
constexpr unsigned kLevelKnobMessageBase = 32769;  // + 10 x slot
constexpr unsigned kMasterKnobMessage = 32928;
constexpr unsigned kStartSequencerMessage = 32929;
constexpr unsigned kReopenEditorMessage = 32972;
constexpr unsigned kPanKnobMessageBase = 32978;    // + slot
// Answered with the number of GDI objects the program's drawing code holds, for tools that watch
// for leaks from outside (Wine's GetGuiResources always answers 0).
constexpr unsigned kLiveGdiObjectsQuery = 33001;
// Answered with the kilobytes the program's heaps hold in busy blocks (see HeapUsageWin32.h).
constexpr unsigned kHeapInUseQuery = 33002;
constexpr unsigned kLoadDefaultKitCommand = IDM_LOAD_DEFAULT_KIT;

unsigned LevelKnobMessage(int slot);
unsigned PanKnobMessage(int slot);
// The slot a message or control id belongs to, or -1.
int SlotOfLevelKnobMessage(unsigned message);
int SlotOfPanKnobMessage(unsigned message);
int SlotOfPad(int controlId);
int SlotOfNameButton(int controlId);

// Knob messages may come from any process: the value is clamped to the knob range and turned
// into the 0..1 model value.
double KnobMessageFraction(uintptr_t wParam);

std::wstring ColumnNumberText(int slot);   // "1" .. "16"
std::wstring NoteNumberText(int note);     // decimal
