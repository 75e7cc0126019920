#include "midi/MidiPorts.h"

#include "engine/Engine.h"
#include "midi/MidiRouting.h"
#include "midi/MidiSettings.h"
#include "model/DefaultKit.h"
#include "model/Kit.h"
#include "testsupport/FakeMidiPorts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// Shutdown during a MIDI flood, as the program does it: readiness ends, the input port is
// closed, then the kit and at last the engine go. The system's thread keeps calling (a driver may
// call once more after the close) and an audio thread renders until the engine goes. Run under
// ThreadSanitizer as well: a callback that outlived the close would build its note from a
// destroyed kit into a destroyed engine.
TEST(MidiPortsConcurrency, ShutdownDuringAFloodOfNotesAndControllers) {
    auto kit = std::make_unique<Kit>();
    initDefaultKit(*kit);
    auto engine = std::make_unique<Engine>();
    ASSERT_TRUE(engine->Capture().Create());
    engine->Capture().Arm(true);
    KitMixer& mixer = engine->Mixer();
    mixer.AttachKit(kit.get());
    mixer.Enable();
    MidiKnobView knobs;
    EngineMidiTarget target(*kit, *engine, knobs);
    MidiSettings settings;
    settings.m_inOmni = 1;
    settings.m_noteOffEnable = 1;
    std::atomic<bool> ready{true};
    FakeMidiPortSystem system({L"Flood"}, {});
    MidiPorts ports(system, settings, target, ready);
    ASSERT_TRUE(ports.OpenInputByName(L"Flood"));

    std::atomic<bool> stopFlood{false};
    std::atomic<bool> stopAudio{false};
    std::atomic<long> delivered{0};
    std::thread flood([&] {
        for (unsigned i = 0; !stopFlood.load(); ++i) {
            const int channel = static_cast<int>(i % 16);
            const int note = DefaultNoteMap[i % kSlotCount];
            std::uint32_t message;
            switch (i % 8) {
            case 0:
            case 1:
            case 2: message = ShortMessage(0x90 | channel, note, 1 + int(i % 127)); break;
            case 3: message = ShortMessage(0x80 | channel, note, 0); break;
            case 4: message = ShortMessage(0xB0 | channel, 91 + int(i % 16), int(i % 128)); break;
            case 5: message = ShortMessage(0xB0 | channel, 75 + int(i % 16), int(i % 128)); break;
            case 6: message = ShortMessage(0xB0 | channel, 7, int(i % 128)); break;
            default: message = ShortMessage(0xB0 | channel, i % 32 == 7 ? 123 : 10, 0); break;  // notes stay few
            }
            if (system.Deliver(midi::kInputData, message))
                delivered.fetch_add(1);
            else
                ports.OnInput(midi::kInputData, message);  // a late call after the close
        }
    });
    std::thread audio([&] {
        std::vector<std::int16_t> block(2 * 128);
        while (!stopAudio.load()) mixer.Render(block.data(), 128);
    });

    while (delivered.load() < 500) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ready = false;
    EXPECT_TRUE(ports.CloseInput());
    mixer.AttachKit(nullptr);
    kit.reset();
    stopAudio = true;
    audio.join();
    engine.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the late calls keep coming
    stopFlood = true;
    flood.join();
    EXPECT_FALSE(ports.InputOpen());
    EXPECT_EQ(ports.CallbacksRunning(), 0);
}
