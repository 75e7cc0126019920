// What the plugin tests share: every output of the core in buffers of one length, and the
// offline rendering of a MIDI file that the plugin's output is compared with.
#pragma once

#include "offline/OfflineRender.h"
#include "plugin/PluginCore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

const std::wstring kPluginTestFactoryKit = std::wstring(L"" VANDRA_SOURCE_DIR) + L"/resources/factory/default.allprm";
const std::wstring kPluginTestPattern = std::wstring(L"" VANDRA_SOURCE_DIR) + L"/tools/vandra-render/tests/pattern.mid";

// vandra-render --midi --channel omni --note-off --seed seed with the factory kit file.
inline std::vector<std::int16_t> OfflineFactoryRender(const std::vector<TimedMidiMessage>& messages, int seed,
                                                      std::int64_t tailFrames) {
    OfflineRenderer renderer(seed);
    std::vector<std::wstring> said;
    EXPECT_TRUE(renderer.LoadKitFile(kPluginTestFactoryKit, said));
    MidiFilePlayback playback;
    playback.settings.m_inOmni.store(1);
    playback.settings.m_noteOffEnable.store(1);
    playback.tailFrames = tailFrames;
    return renderer.RenderMidiPcm16(messages, playback);
}

struct PluginOutputBuffers {
    explicit PluginOutputBuffers(size_t frames) : samples(static_cast<size_t>(PluginCore::kChannels) * frames) {
        outputs.mainLeft = samples.data();
        outputs.mainRight = samples.data() + frames;
        for (size_t s = 0; s < kSlotCount; ++s) {
            outputs.slotLeft[s] = samples.data() + (2 * s + 2) * frames;
            outputs.slotRight[s] = samples.data() + (2 * s + 3) * frames;
        }
    }
    std::vector<float> samples;
    PluginOutputs outputs;
};
