/*
 * Plays a kit through an engine without a sound card and gathers the 16-bit frames it gives. The
 * renderer fills its kit, builds the engine and attaches the kit to the mixer; the note and song
 * renders then work in blocks, handing the mixer a note or timed events and appending what each
 * call wrote, while MIDI messages go to PlayMidiMessages. The renders share one kit and one mixer,
 * so a note can still be sounding when the next render begins.
 */
#include "offline/OfflineRender.h"

#include "engine/WaveFile.h"
#include "model/DefaultKit.h"
#include "model/Diagnostics.h"
#include "model/FileSystem.h"
#include "model/TextEncoding.h"
#include "sequencer/Song.h"
#include "sequencer/SongPlayer.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// Keeps what the file operations say while a kit loads, instead of showing it.
class CollectedMessages : public UserMessageSink {
public:
    // Takes the place of the current sink and remembers it for the destructor to put back, so the
    // object must live just as long as the load it listens to.
    explicit CollectedMessages(std::vector<std::wstring>& texts) : m_texts(texts), m_previous(SetUserMessageSink(this)) {}
    ~CollectedMessages() override { SetUserMessageSink(m_previous); }
    MessageResult Show(const UserMessage& message) override {
        m_texts.push_back(message.text);
        return MessageResult::Ok;
    }

private:
    std::vector<std::wstring>& m_texts;
    UserMessageSink* m_previous;
};

}  // namespace

StereoFloat FloatFromPcm16(const std::vector<std::int16_t>& interleaved) {
    StereoFloat out;
    // Only whole frames count: an odd last sample is dropped, so 5 values give 2 frames.
    const size_t frames = interleaved.size() / kOfflineChannels;
    out.left.resize(frames);
    out.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        out.left[i] = static_cast<float>(interleaved[2 * i]) / 32768.0f;
        out.right[i] = static_cast<float>(interleaved[2 * i + 1]) / 32768.0f;
    }
    return out;
}

bool ReadMidiFileMessages(const std::wstring& path, std::vector<TimedMidiMessage>& messages, std::string& error) {
    const std::string name = NarrowForTrace(path);
    std::ifstream in(PathFromWide(path), std::ios::binary);
    if (!in) {
        error = "cannot read " + name;
        return false;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    MidiFileError fileError;
    if (!ReadMidiFile(bytes.data(), bytes.size(), kEngineRate, messages, fileError)) {
        error = name + ": " + fileError.text;
        return false;
    }
    return true;
}

bool WriteStereoWave(const std::wstring& path, const std::vector<std::int16_t>& interleaved) {
    return WritePcm16Wave(PathFromWide(path), kOfflineChannels, kEngineRate, interleaved) == kWaveOk;
}

// A constructor used for its place in the member order: m_preparation is declared after m_kit and
// before m_engine, so the kit is filled before the engine and the controls are built. Moving the
// member changes that order.
OfflineRenderer::Preparation::Preparation(Kit& kit) { initDefaultKit(kit); }

OfflineRenderer::OfflineRenderer(int seed)
    : m_preparation(m_kit),
      m_engine(seed >= 0 ? std::make_unique<Engine>(RandomSource::Seed{static_cast<std::uint64_t>(seed)})
                         : std::make_unique<Engine>()),
      m_controls(m_kit, m_engine->Mixer()),
      m_files(m_kit, m_noWindow, m_controls) {
    for (int slot = 0; slot < kSlotCount; ++slot) m_controls.RefreshInstrument(slot);
    m_engine->Mixer().AttachKit(&m_kit);
    m_engine->Mixer().Enable();
}

// Detaches the kit while kit and engine both still exist; the members are destroyed after this
// body.
OfflineRenderer::~OfflineRenderer() { m_engine->Mixer().AttachKit(nullptr); }

bool OfflineRenderer::LoadKitFile(const std::wstring& path, std::vector<std::wstring>& messages) {
    if (!FileExists(path)) return false;
    // The caller's list may already hold texts, so success is judged by growth: one new message
    // makes the load count as incomplete even when loadKitFile returns true.
    const size_t before = messages.size();
    CollectedMessages collect(messages);
    return m_files.loadKitFile(path) && messages.size() == before;
}

void OfflineRenderer::SetVoice(int slot, const VoiceParam& voice) {
    if (slot < 0 || slot >= kSlotCount) return;
    m_kit.ReplaceVoice(slot, std::make_unique<VoiceParam>(voice));
    m_controls.RefreshInstrument(slot);
}

std::vector<std::int16_t> OfflineRenderer::RenderNotePcm16(const NoteRender& note) {
    KitMixer& mixer = m_engine->Mixer();
    const int blockFrames = std::clamp(note.blockFrames, 1, kMaxRenderFrames);
    mixer.StopAllNotes();
    std::vector<std::int16_t> block(static_cast<size_t>(blockFrames) * kOfflineChannels);
    while (mixer.ActiveNoteCount() > 0) {  // let any cut note fade out before this one starts
        // These frames are thrown away, so the result starts with the new note.
        mixer.Render(block.data(), blockFrames);
    }
    mixer.NoteOn(note.slot, note.velocity);
    const std::int64_t total = std::max<std::int64_t>(note.frames, 0);
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<size_t>(total) * kOfflineChannels);
    for (std::int64_t done = 0; done < total;) {
        // The last call is cut to what is left: 300 frames in blocks of 128 render as 128, 128 and
        // 44.
        const int frames = static_cast<int>(std::min<std::int64_t>(blockFrames, total - done));
        const int written = mixer.Render(block.data(), frames);
        samples.insert(samples.end(), block.begin(), block.begin() + written * kOfflineChannels);
        // Counts the frames asked for, not those written, so the loop ends even if a call writes
        // fewer.
        done += frames;
    }
    return samples;
}

bool OfflineRenderer::WriteKitWaves(const std::wstring& folder, NoteRender note, std::wstring& failedPath,
                                    const std::function<void(int, const std::wstring&)>& before) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::wstring path = folder + L"slot" + std::to_wstring(slot + 1) + L".wav";
        if (before) before(slot, path);
        note.slot = slot;
        if (!WriteStereoWave(path, RenderNotePcm16(note))) {
            failedPath = path;
            return false;
        }
    }
    return true;
}

std::vector<std::int16_t> OfflineRenderer::RenderMidiPcm16(
    const std::vector<TimedMidiMessage>& messages, const MidiFilePlayback& playback,
    const std::function<void(std::int64_t, std::int64_t)>& progress) {
    std::vector<std::int16_t> samples;
    PlayMidiMessages(messages, m_kit, *m_engine, playback, samples, progress);
    return samples;
}

std::int64_t LongestSongPlayback(const Song& song, std::int64_t tailFrames) {
    return OnePassFrames(song) + std::max<std::int64_t>(tailFrames, 0);
}

std::vector<std::int16_t> OfflineRenderer::RenderSongPcm16(const Song& song, const SongPlayback& playback,
                                                           const std::function<void(std::int64_t, std::int64_t)>& progress) {
    std::vector<std::int16_t> samples;
    if (!IsValidSong(song)) return samples;
    KitMixer& mixer = m_engine->Mixer();
    const int blockFrames = std::clamp(playback.blockFrames, 1, kMaxRenderFrames);
    const std::int64_t passEnd = OnePassFrames(song);
    const std::int64_t longest = LongestSongPlayback(song, playback.tailFrames);
    auto player = std::make_unique<SongPlayer>();
    player->SetSong(song);
    player->QueuePatternChange(0);
    player->Start();
    std::vector<EngineEvent> events(static_cast<size_t>(SongPlayer::EventCapacityFor(blockFrames)));
    std::vector<std::int16_t> block(static_cast<size_t>(blockFrames) * kOfflineChannels);
    std::int64_t done = 0, reported = 0;
    // Within the pass the loop runs on even in silence, since later steps may still start notes;
    // after it, only while a note sounds and the tail lasts. With a pass of 88200 frames and a
    // tail of 441000 it ends at 529200 at the latest.
    while (done < longest && (done < passEnd || mixer.ActiveNoteCount() > 0)) {
        if (playback.cancel && playback.cancel->load(std::memory_order_relaxed)) break;
        // The last call of the pass ends at its end, so the next pass's first step is not heard.
        const std::int64_t until = done < passEnd ? passEnd : longest;
        const int frames = static_cast<int>(std::min<std::int64_t>(blockFrames, until - done));
        int count = 0;
        // Past the pass the player is no longer asked, so count stays 0 and the mixer just lets
        // the notes ring out.
        if (done < passEnd) count = player->Render(frames, events.data(), static_cast<int>(events.size()));
        const int written = mixer.Render(block.data(), frames, events.data(), count);
        samples.insert(samples.end(), block.begin(), block.begin() + written * kOfflineChannels);
        done += frames;
        // Reports about once per second of sound, not per block. As done moves in whole blocks, a
        // long pass in blocks of 128 gives its first report at 44160 frames.
        if (progress && done - reported >= kEngineRate) {
            progress(done, longest);
            reported = done;
        }
    }
    // This closing report can stay below longest, when the notes fade before the tail is used up
    // or the render is cancelled.
    if (progress) progress(done, longest);
    return samples;
}
