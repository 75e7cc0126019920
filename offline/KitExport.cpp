/*
 * Turns a drum kit into a folder of WAV hits and a KitExport description that the format writers
 * work from. ExportKit drives it: it has RenderKitExport fill a temporary folder, runs the writers
 * over the result and swaps the folder into place by renaming. RenderKitExport makes one renderer
 * per round robin and takes each hit through RenderHit, a rate conversion when needed,
 * FadeOutAndPeak and WritePcm24Wave, in that order. Slot descriptions are gathered in the first
 * round robin and reach the KitExport only after the last. The remaining public functions derive
 * velocity ranges, choke groups, keys, numbers and escaped text from those descriptions.
 */
#include "offline/KitExport.h"

#include "engine/EngineEvent.h"
#include "model/FileSystem.h"
#include "model/TextEncoding.h"
#include "model/VoiceParam.h"
#include "offline/OfflineRender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

namespace {

constexpr int kBlockFrames = 512;
// A hit whose level stays below the silence level this long has ended, even while its note
// still runs (an envelope that holds at a level no one hears).
constexpr double kQuietEndSeconds = 0.25;

// Writes the lowest bytes of value, least significant first, as WAV headers need on any host byte
// order: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00. Bits above the requested bytes are
// dropped.
void PutLe(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::wstring TwoDigits(int n) { return (n < 10 ? L"0" : L"") + std::to_wstring(n); }

// The indices count from 0 and the names from 1: slot 0 with code BD, layer 7, round robin 0 gives
// samples/01_BD_v08_rr01.wav. The slot number keeps names distinct even if two slots had the same
// code. The path is relative, so it serves both for ExportHit::file and, after the base folder,
// for writing.
std::wstring HitFileName(const std::wstring& code, int slot, int layer, int roundRobin) {
    return L"samples/" + TwoDigits(slot + 1) + L"_" + code + L"_v" + TwoDigits(layer + 1) + L"_rr" +
           TwoDigits(roundRobin + 1) + L".wav";
}

// Prefers the given name, then the kit file's name without its last extension, then the fixed
// fallback.
std::wstring KitNameOf(const KitExportSource& source) {
    if (!source.kitName.empty()) return source.kitName;
    const std::wstring& kitPath = source.kitPath;
    if (kitPath.empty()) return L"Vandra";
    std::wstring name = FileNameOf(kitPath);
    const size_t dot = name.rfind(L'.');
    // Only the last extension goes, so Rock.v2.kit becomes Rock.v2. A leading dot is kept as part
    // of the name, or a file called .kit would end up nameless.
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return name.empty() ? L"Vandra" : name;
}

std::wstring WithSeparator(const std::wstring& folder) {
    // An empty folder stays empty: adding a separator would turn a path relative to the current
    // directory into one at the root.
    if (folder.empty() || folder.back() == L'/' || folder.back() == L'\\') return folder;
    return folder + L"/";
}

// ExportKit appends suffixes to the result to name sibling folders. With a trailing separator left
// on, out/ would give out/.export-tmp, inside the destination instead of beside it. A lone
// separator is kept, so the root does not become an empty path.
std::wstring WithoutSeparator(std::wstring folder) {
    while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
    return folder;
}

bool Cancelled(const KitExportControl& control) {
    // Relaxed order is enough because the flag stands alone: no other data is read on the strength
    // of it. Without a flag an export cannot be cancelled.
    return control.cancel && control.cancel->load(std::memory_order_relaxed);
}

// One hit of slot at velocity through the renderer's mixer in float: until it stays below the
// silence level, at most the longest length, trimmed after its last audible sample (the fade
// comes once the hit is at its written rate). Empty when the hit is never audible. False when
// cancelled.
bool RenderHit(OfflineRenderer& renderer, int slot, int velocity, const KitExportControl& control,
               std::vector<float>& interleaved) {
    // The mixer is shared by all hits of one renderer, so a tail still sounding here would be
    // recorded into the next hit.
    KitMixer& mixer = renderer.GetEngine().Mixer();
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    if (mixer.ActiveNoteCount() > 0) {  // the note before this one fades out first
        const EngineEvent cut = EngineEvent::AllNotesOffAt(0);
        // The cut goes in with one block, and further blocks are rendered and thrown away until
        // the mixer reports no active note. The loop has no other limit and does not look at the
        // cancel flag.
        mixer.Render(left.data(), right.data(), kBlockFrames, &cut, 1);
        while (mixer.ActiveNoteCount() > 0) mixer.Render(left.data(), right.data(), kBlockFrames);
    }
    // -90 dB is an amplitude of about 0.0000316. Both channels are measured against it, the louder
    // one deciding.
    const float threshold = static_cast<float>(std::pow(10.0, kExportSilenceDb / 20.0));
    const std::int64_t longest = static_cast<std::int64_t>(kExportLongestSeconds * kExportRate);
    const std::int64_t quietEnd = static_cast<std::int64_t>(kQuietEndSeconds * kExportRate);
    interleaved.clear();
    // Index of the last audible frame; -1 means none yet, which makes the final resize produce an
    // empty buffer.
    std::int64_t lastAudible = -1;
    for (std::int64_t done = 0; done < longest;) {
        if (Cancelled(control)) return false;
        // The last block is shortened so a hit never passes the limit: 441000 frames are 861 full
        // blocks and one of 168.
        const int frames = static_cast<int>(std::min<std::int64_t>(kBlockFrames, longest - done));
        const EngineEvent start = EngineEvent::NoteOnAt(0, slot, velocity);
        // The note-on is passed with the first block only; sending it again would retrigger the
        // slot every 512 frames.
        mixer.Render(left.data(), right.data(), frames, done == 0 ? &start : nullptr, done == 0 ? 1 : 0);
        for (int i = 0; i < frames; ++i) {
            const float a = std::max(std::fabs(left[i]), std::fabs(right[i]));
            if (!(a < threshold)) lastAudible = done + i;  // a NaN counts as audible: it is clamped below
            interleaved.push_back(left[i]);
            interleaved.push_back(right[i]);
        }
        done += frames;
        if (mixer.ActiveNoteCount() == 0) break;
        // Until something has been audible the quiet rule does not apply, so a slow attack is not
        // cut off. After that, more than 11025 quiet frames end the hit: if only frame 0 was
        // audible, rendering stops after 22 blocks (11264 frames).
        if (lastAudible < 0 ? done >= longest : done - lastAudible > quietEnd) break;
    }
    // Drops the quiet tail, counting in floats: a last audible frame of 99 keeps 100 frames, which
    // is 200 values.
    interleaved.resize(static_cast<size_t>(lastAudible + 1) * kOfflineChannels);
    return true;
}

// Fades the hit (interleaved stereo at rate) over its last 5 ms; its peak, 0..1.
double FadeOutAndPeak(std::vector<float>& interleaved, int rate) {
    const std::int64_t kept = static_cast<std::int64_t>(interleaved.size() / kOfflineChannels);
    // 5 ms are 221 frames at 44100 (220.5 rounded up) and 240 at 48000. A hit shorter than that is
    // faded over its whole length, and an empty one is left alone.
    const std::int64_t fade = std::min<std::int64_t>(kept, std::llround(kExportFadeMs * rate / 1000.0));
    for (std::int64_t i = 0; i < fade; ++i) {
        const std::int64_t frame = kept - fade + i;
        // The gain falls in equal steps to exactly 0 on the last frame, so the file ends without a
        // click: over 221 frames it runs from 220/221 down to 0.
        const float gain = static_cast<float>(fade - 1 - i) / static_cast<float>(fade);
        interleaved[static_cast<size_t>(2 * frame)] *= gain;
        interleaved[static_cast<size_t>(2 * frame + 1)] *= gain;
    }
    // Measured after the fade, so it describes the samples as written. Values that are not finite
    // are skipped because WritePcm24Wave writes them as 0, and the limit of 1 matches its
    // clamping.
    double peak = 0.0;
    for (const float x : interleaved)
        if (std::isfinite(x)) peak = std::max(peak, static_cast<double>(std::fabs(x)));
    return std::min(peak, 1.0);
}

// The renderer's kit made the source's: its kit file loaded, or the copied voices and settings
// taken. False when the kit file cannot be read.
bool TakeSource(OfflineRenderer& renderer, const KitExportSource& source) {
    // Copied voices take precedence over a kit path. The voice list may be shorter than the slot
    // count; slots past its end keep what the renderer started with.
    if (!source.voices.empty()) {
        Kit& kit = renderer.GetKit();
        for (int s = 0; s < kSlotCount && s < static_cast<int>(source.voices.size()); ++s) {
            renderer.SetVoice(s, source.voices[static_cast<size_t>(s)]);
            const KitExportSlotSettings& from = source.slots[static_cast<size_t>(s)];
            SlotSettings& to = kit.m_slots[static_cast<size_t>(s)];
            to.note.store(from.note);
            to.level.store(from.level);
            to.pan.store(from.pan);
            to.SetRules(from.rules);
        }
        return true;
    }
    std::vector<std::wstring> messages;
    // An empty path succeeds without loading anything, leaving the renderer's built-in kit. The
    // loader's messages are not passed on.
    return source.kitPath.empty() || renderer.LoadKitFile(source.kitPath, messages);
}

// Renders and discards frames to move the engine on before the first hit. With seed 1, round
// robins 0 and 1 idle for 1009 and 2018 frames; the caller's modulo keeps it under one second. A
// count of zero or less renders nothing.
void IdleFrames(OfflineRenderer& renderer, int frames) {
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    for (int done = 0; done < frames; done += kBlockFrames)
        renderer.GetEngine().Mixer().Render(left.data(), right.data(), std::min(kBlockFrames, frames - done));
}

}  // namespace

std::vector<VelocityLayer> VelocityLayers(int count) {
    count = std::clamp(count, kMinExportLayers, kMaxExportLayers);
    std::vector<VelocityLayer> layers;
    int low = 1;
    for (int i = 1; i <= count; ++i) {
        // Each upper bound is rounded from the whole range rather than added up from a rounded
        // width, so errors do not accumulate and the last one is exactly 127. Four layers give
        // 1..32, 33..64, 65..95 and 96..127. At 32 layers the step is still almost 4, so no range
        // is empty.
        const int high = static_cast<int>(std::lround(127.0 * i / count));
        layers.push_back({low, high});
        low = high + 1;
    }
    return layers;
}

int ExportChokeGroupOf(const ExportSlot& slot) {
    if (slot.rules.chokeGroup != PlayRules::kNoChokeGroup) return slot.rules.chokeGroup;
    // Mono slots get a private group above the kit's own 1..8, so they stop only themselves: slot
    // 0 gets 101, slot 5 gets 106. An explicit choke group wins over the mono trigger.
    if (slot.rules.trigger == TriggerMode::Mono) return 100 + slot.slot + 1;
    return 0;
}

int ExportChokeFadeMs(const KitExport& kit, const ExportSlot& slot) {
    const int group = ExportChokeGroupOf(slot);
    int ms = 0;
    for (const ExportSlot& other : kit.slots)
        if (ExportChokeGroupOf(other) == group) ms = std::max(ms, other.rules.chokeMs);
    // The limits also cover the case where no slot of the kit matches: the starting 0 is then
    // brought into the allowed range.
    return std::clamp(ms, PlayRules::kMinChokeMs, PlayRules::kMaxChokeMs);
}

std::vector<int> ExportKeysOf(const ExportSlot& slot) {
    std::vector<int> keys;
    // A note outside 0..127 counts as no key, so the result can be empty or hold the second note
    // alone. Notes 36 and 38 give both keys; 36 and 36 give one.
    if (slot.note >= 0 && slot.note <= 127) keys.push_back(slot.note);
    if (slot.rules.secondNote >= 0 && slot.rules.secondNote <= 127 && slot.rules.secondNote != slot.note)
        keys.push_back(slot.rules.secondNote);
    return keys;
}

std::string ExportNumber(double value, int decimals) {
    // Infinity and NaN would print as words that a number field cannot hold.
    if (!std::isfinite(value)) value = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 9), value);
    std::string out = text;
    // snprintf follows the process locale, so 0.5 with three decimals may arrive as 0,500. It
    // prints no thousands separators with this format, so a comma can only be the decimal mark.
    for (char& c : out)
        if (c == ',') c = '.';
    return out;
}

std::string ExportXmlText(const std::wstring& text) {
    std::string out;
    // Working byte by byte does not damage UTF-8: the bytes of a multi-byte character are all 0x80
    // or above and match none of the cases. The control character test needs its unsigned cast for
    // them, since as signed chars they would be negative and be dropped.
    for (const char c : EncodeUtf8(text)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // Control characters other than tab and line breaks are not allowed in XML 1.0.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
        }
    }
    return out;
}

bool WriteExportText(const std::wstring& path, const std::string& text) {
    std::ofstream out(PathFromWide(path), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a full disk may show only here; the state has to be checked
    // afterwards.
    out.close();
    return !out.fail();
}

bool VoiceVariesFromHitToHit(const VoiceParam& voice) {
    for (int k = 0; k < 8; ++k) {
        const PartialParam* partial = voice.Partial(k);
        // Missing, muted and zero-level partials cannot be heard, so their oscillator type must
        // not cause extra round robins. One sounding noise or metallic partial is enough for the
        // whole voice.
        if (!partial || partial->m_mute != 0 || partial->m_partialLevel == 0.0) continue;
        if (partial->m_type == OSC_METALLIC || partial->m_type == OSC_WN1 || partial->m_type == OSC_WN2) return true;
    }
    return false;
}

bool WritePcm24Wave(const std::wstring& path, int channels, int rate, const std::vector<float>& interleaved) {
    std::ofstream out(PathFromWide(path), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // Three bytes per sample value: a full 10 second stereo hit at 44100 Hz is 2646000 bytes, far
    // below the 32-bit size field's limit.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(interleaved.size() * 3);
    out.write("RIFF", 4);
    // The RIFF size counts everything after itself: 36 bytes of headers, the data and the pad
    // byte. The data chunk's own size leaves the pad out. One mono frame gives 40 here and 3
    // there.
    PutLe(out, 36 + dataBytes + (dataBytes & 1), 4);
    out.write("WAVEfmt ", 8);
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, static_cast<std::uint32_t>(channels), 2);
    PutLe(out, static_cast<std::uint32_t>(rate), 4);
    // Bytes per second, then bytes per frame: stereo at 44100 Hz gives 264600 and 6.
    PutLe(out, static_cast<std::uint32_t>(rate * channels * 3), 4);
    PutLe(out, static_cast<std::uint32_t>(channels * 3), 2);
    PutLe(out, 24, 2);
    out.write("data", 4);
    PutLe(out, dataBytes, 4);
    std::vector<char> bytes;
    bytes.reserve(interleaved.size() * 3);
    for (const float x : interleaved) {
        const double v = std::isfinite(x) ? std::clamp(static_cast<double>(x), -1.0, 1.0) : 0.0;
        // Scaling by 8388607 maps 1 and -1 to values of equal size that both fit 24 bits; 0.5
        // becomes 4194304.
        const auto s = static_cast<std::int32_t>(std::clamp<long>(std::lround(v * 8388607.0), -8388608L, 8388607L));
        // The unsigned copy gives well-defined shifts and the two's complement bytes the format
        // stores: -1 is written as FF FF FF.
        const auto u = static_cast<std::uint32_t>(s);
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>((u >> 8) & 0xFF));
        bytes.push_back(static_cast<char>((u >> 16) & 0xFF));
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Chunks are padded to an even length. Stereo frames are 6 bytes, so this only happens with an
    // odd number of sample values.
    if (dataBytes & 1) out.put(0);
    out.close();
    return !out.fail();
}

KitExportSource KitExportSourceOf(const Kit& kit, const std::wstring& name) {
    KitExportSource source;
    source.kitName = name;
    // Filling the list is what makes TakeSource use this copy; kitPath stays empty.
    source.voices.resize(kSlotCount);
    for (int s = 0; s < kSlotCount; ++s) {
        kit.CopyVoice(s, source.voices[static_cast<size_t>(s)]);  // a slot not filled keeps a default voice
        const SlotSettings& from = kit.m_slots[static_cast<size_t>(s)];
        KitExportSlotSettings& to = source.slots[static_cast<size_t>(s)];
        to.note = from.note.load();
        to.level = from.level.load();
        to.pan = from.pan.load();
        to.rules = from.Rules();
    }
    return source;
}

KitExportResult RenderKitExport(const std::wstring& kitPath, const KitExportOptions& options,
                                const std::wstring& folder, KitExport& kit, const KitExportControl& control,
                                std::wstring& error) {
    KitExportSource source;
    source.kitPath = kitPath;
    return RenderKitExport(source, options, folder, kit, control, error);
}

KitExportResult RenderKitExport(const KitExportSource& from, const KitExportOptions& options,
                                const std::wstring& folder, KitExport& kit, const KitExportControl& control,
                                std::wstring& error) {
    const std::wstring base = WithSeparator(folder);
    // Checked before any folder is created or kit is touched.
    if (!IsExportRate(options.rate) || (options.rate != kExportRate && !options.convert)) {
        error = L"no converter to " + std::to_wstring(options.rate) + L" Hz";
        return KitExportResult::Failed;
    }
    const std::vector<VelocityLayer> velocities = VelocityLayers(options.layers);
    const int roundRobins = std::clamp(options.roundRobins, kMinExportRoundRobins, kMaxExportRoundRobins);
    std::error_code ec;
    std::filesystem::create_directories(PathFromWide(base + L"samples"), ec);
    if (ec) {
        error = base + L"samples";
        return KitExportResult::Failed;
    }
    // From here the caller's kit is overwritten. Its slots are added only at the very end, so
    // after a cancelled or failed render it has a name but no slots.
    kit = KitExport{};
    kit.kitName = KitNameOf(from);
    kit.rate = options.rate;
    kit.roundRobins = roundRobins;
    std::vector<ExportSlot> slots(kSlotCount);
    std::vector<bool> silent(kSlotCount, false);
    const int layerCount = static_cast<int>(velocities.size());
    int total = 0, done = 0;
    std::vector<float> samples, converted;
    // With round robins as the outer loop, each layer's hits are appended in round robin order.
    for (int rr = 0; rr < roundRobins; ++rr) {
        // One engine per round robin, seeded for it: the seeded sequence is process-wide, so one
        // renderer lives at a time.
        OfflineRenderer renderer(options.seed + rr);
        if (!TakeSource(renderer, from)) {
            error = from.kitPath;
            return KitExportResult::Failed;
        }
        Kit& source = renderer.GetKit();
        // The program's own noise runs on whether notes sound or not, so a live hit meets it at
        // any point: each round robin starts at another one.
        IdleFrames(renderer, static_cast<int>((static_cast<std::int64_t>(options.seed) + rr) * 1009 % kExportRate));
        // The mix values must be read before the rendering below sets level and pan to neutral
        // ones, or every slot would be described as level 1 and centred. Later round robins load
        // the kit afresh, so only their own copy needs neutralising again.
        if (rr == 0) {
            for (int s = 0; s < kSlotCount; ++s) {
                ExportSlot& slot = slots[static_cast<size_t>(s)];
                slot.slot = s;
                slot.code = InstrumentCode[static_cast<size_t>(s)];
                const VoiceParam* voice = source.Voice(s);
                slot.name = voice ? voice->m_name : L"";
                slot.varies = voice && VoiceVariesFromHitToHit(*voice);
                slot.note = source.m_slots[static_cast<size_t>(s)].note.load();
                slot.rules = source.m_slots[static_cast<size_t>(s)].Rules();
                slot.level = source.m_slots[static_cast<size_t>(s)].level.load();
                slot.pan = source.m_slots[static_cast<size_t>(s)].pan.load();
                if (!std::isfinite(slot.level) || slot.level < 0.0) slot.level = 0.0;
                if (!std::isfinite(slot.pan)) slot.pan = 0.5;
                slot.pan = std::clamp(slot.pan, 0.0, 1.0);
                for (const VelocityLayer& v : velocities) slot.layers.push_back({v, {}});
                // A varying slot with 8 layers and 4 round robins adds 32 hits, a steady one 8.
                total += layerCount * (slot.varies ? roundRobins : 1);
            }
        }
        for (int s = 0; s < kSlotCount; ++s) {
            ExportSlot& slot = slots[static_cast<size_t>(s)];
            // A steady voice is rendered in the first round robin only, so its layers hold one hit
            // however many round robins were asked for.
            if (silent[static_cast<size_t>(s)] || (rr > 0 && !slot.varies)) continue;
            // The hits carry the voice alone: the sampler applies the kit's level and pan.
            source.m_slots[static_cast<size_t>(s)].level.store(1.0);
            source.m_slots[static_cast<size_t>(s)].pan.store(0.5);
            for (int layer = layerCount - 1; layer >= 0; --layer) {  // the loudest first: it tells a silent slot
                if (!RenderHit(renderer, s, velocities[static_cast<size_t>(layer)].high, control, samples))
                    return KitExportResult::Cancelled;
                // Silence is judged on the loudest layer of the first round robin alone. The
                // slot's expected hits then leave the total, and it is skipped from now on.
                if (samples.empty() && layer == layerCount - 1 && rr == 0) {
                    silent[static_cast<size_t>(s)] = true;
                    total -= layerCount * (slot.varies ? roundRobins : 1);
                    if (control.progress) control.progress(done, total);
                    break;
                }
                ExportHit hit;
                hit.file = HitFileName(slot.code, s, layer, rr);
                // Two silent frames stand in for the hit, so the layer keeps its velocity range
                // and its place in the round robin.
                if (samples.empty()) samples.assign(2 * kOfflineChannels, 0.0f);  // a quiet layer still plays
                // Conversion comes before the fade so that the 5 ms are counted at the written
                // rate and the file still ends on zero. An empty result counts as a failure.
                if (options.rate != kExportRate) {
                    if (!options.convert(samples, kOfflineChannels, options.rate, converted) || converted.empty()) {
                        // ExportKit recognises this message by its opening words and passes it on
                        // to the user; change both together.
                        error = L"the hit " + hit.file + L" could not be converted to " + std::to_wstring(options.rate) + L" Hz";
                        return KitExportResult::Failed;
                    }
                    samples.swap(converted);
                }
                // Fades the buffer in place, so it has to come before the file is written.
                hit.peak = FadeOutAndPeak(samples, options.rate);
                hit.frames = static_cast<std::int64_t>(samples.size() / kOfflineChannels);
                if (!WritePcm24Wave(base + hit.file, kOfflineChannels, options.rate, samples)) {
                    error = base + hit.file;
                    return KitExportResult::Failed;
                }
                // Stored by layer index, which keeps the layers lowest first although they are
                // rendered from the loudest down.
                slot.layers[static_cast<size_t>(layer)].hits.push_back(hit);
                ++done;
                if (control.progress) control.progress(done, total);
            }
        }
    }
    for (int s = 0; s < kSlotCount; ++s)
        if (!silent[static_cast<size_t>(s)]) kit.slots.push_back(std::move(slots[static_cast<size_t>(s)]));
    // A kit in which no slot sounds also ends here, with an empty slot list.
    return KitExportResult::Done;
}

KitExportResult ExportKit(const std::wstring& kitPath, const std::wstring& destination, const KitExportOptions& options,
                          const std::vector<KitExportWriter>& writers, const KitExportControl& control,
                          std::wstring& error) {
    KitExportSource source;
    source.kitPath = kitPath;
    return ExportKit(source, destination, options, writers, control, error);
}

KitExportResult ExportKit(const KitExportSource& source, const std::wstring& destination,
                          const KitExportOptions& options, const std::vector<KitExportWriter>& writers,
                          const KitExportControl& control, std::wstring& error) {
    const std::wstring& kitPath = source.kitPath;
    const std::wstring target = WithoutSeparator(destination);
    if (!IsExportRate(options.rate) || (options.rate != kExportRate && !options.convert)) {
        error = L"Could not export at " + std::to_wstring(options.rate) + L" Hz: this build has no converter to that rate";
        return KitExportResult::Failed;
    }
    const std::filesystem::path targetPath = PathFromWide(target);
    // Both working folders share the destination's parent, so the renames below stay within one
    // directory and need no copying.
    const std::filesystem::path building = PathFromWide(target + L".export-tmp");
    const std::filesystem::path replaced = PathFromWide(target + L".export-old");
    std::error_code ec;
    std::filesystem::remove_all(building, ec);  // what an interrupted export left
    ec.clear();
    // Every early exit after this point goes through here to remove the temporary folder. A
    // cancelled export leaves error as it was.
    const auto fail = [&](KitExportResult result) {
        std::error_code ignored;
        std::filesystem::remove_all(building, ignored);
        if (result == KitExportResult::Failed) error = L"Could not write the export into " + target;
        return result;
    };
    std::filesystem::create_directories(building, ec);
    if (ec) return fail(KitExportResult::Failed);
    KitExport kit;
    std::wstring detail;
    const KitExportResult rendered = RenderKitExport(source, options, target + L".export-tmp", kit, control, detail);
    if (rendered != KitExportResult::Done) {
        const KitExportResult result = fail(rendered);
        // fail has already set the general message, so the more exact ones must be set after it.
        // RenderKitExport reports an unreadable kit by returning its path as the detail.
        if (rendered == KitExportResult::Failed && !kitPath.empty() && detail == kitPath) error = L"Could not read the kit " + kitPath;
        if (rendered == KitExportResult::Failed && detail.rfind(L"the hit ", 0) == 0)
            error = L"Could not export into " + target + L": " + detail;
        return result;
    }
    for (const KitExportWriter& write : writers) {
        // The last look at the cancel flag comes before the last writer; the folder swap itself is
        // not interrupted.
        if (Cancelled(control)) return fail(KitExportResult::Cancelled);
        if (!write(kit, target + L".export-tmp/")) return fail(KitExportResult::Failed);
    }
    // The finished export takes the place of an earlier one only now.
    std::filesystem::remove_all(replaced, ec);
    ec.clear();
    const bool hadOld = std::filesystem::exists(targetPath, ec);
    if (hadOld) {
        std::filesystem::rename(targetPath, replaced, ec);
        if (ec) return fail(KitExportResult::Failed);
    }
    std::filesystem::rename(building, targetPath, ec);
    if (ec) {
        std::error_code ignored;
        // Puts the earlier export back under its name when the new one could not take its place.
        if (hadOld) std::filesystem::rename(replaced, targetPath, ignored);
        return fail(KitExportResult::Failed);
    }
    // The new export is already in place, so failing to delete the earlier one does not change the
    // result.
    if (hadOld) std::filesystem::remove_all(replaced, ec);
    return KitExportResult::Done;
}
