// The kit as sampler instruments: every slot that sounds rendered as hits at several velocities
// (and, for slots whose sound changes from hit to hit, several times over), written as 24-bit
// WAV files into one folder per export, with the descriptions the sampler formats are written
// from. The export is built in a temporary folder beside its destination and renamed into place
// only once it is complete, so a cancelled or failed export leaves nothing half-written.
//
// Threads: any one thread per export (the program's worker, or vandra-render's main thread);
// the cancel flag may be set from another thread.
#pragma once

#include "model/EngineDimensions.h"
#include "model/PlayRules.h"
#include "model/VoiceParam.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Kit;

constexpr int kMinExportLayers = 1, kMaxExportLayers = 32, kDefaultExportLayers = 8;
constexpr int kMinExportRoundRobins = 1, kMaxExportRoundRobins = 16, kDefaultExportRoundRobins = 4;
// Every hit ends once it falls below this level (dBFS), or at the longest length.
constexpr double kExportSilenceDb = -90.0;
constexpr double kExportLongestSeconds = 10.0;
constexpr double kExportFadeMs = 5.0;
// The rate the hits are written at. The engine runs at this rate; another one needs a resampler.
constexpr int kExportRate = 44100;
// The rates an export can be written at: the engine's, and 48000 through a resampler.
constexpr int kExportRates[] = {kExportRate, 48000};
inline bool IsExportRate(int rate) {
    for (const int r : kExportRates)
        if (r == rate) return true;
    return false;
}

struct VelocityLayer {
    int low = 1;    // 1..127
    int high = 127; // the velocity the layer is rendered at
};
// count layers (limited to 1..32) splitting 1..127 into adjacent ranges, lowest first.
std::vector<VelocityLayer> VelocityLayers(int count);

// True when the voice has a sounding partial whose oscillator is noise or metallic: its phases
// and noise differ from one hit to the next, so the export renders it more than once.
bool VoiceVariesFromHitToHit(const VoiceParam& voice);

struct ExportHit {
    std::wstring file;           // relative to the export folder, with "/" separators
    std::int64_t frames = 0;
    double peak = 0.0;           // largest magnitude of its samples, 0..1
};

struct ExportLayer {
    VelocityLayer velocities;
    std::vector<ExportHit> hits;  // one per round robin, in their order
};

struct ExportSlot {
    int slot = 0;
    std::wstring code;  // "BD" …
    std::wstring name;  // the voice's name
    int note = 0;
    PlayRules rules;
    double level = 1.0;  // the kit's level and pan of the slot, for the sampler to apply:
    double pan = 0.5;    // the hits are rendered at level 1 and centred
    bool varies = false;
    std::vector<ExportLayer> layers;  // lowest velocities first
};

struct KitExport {
    std::wstring kitName;
    int rate = kExportRate;
    int roundRobins = 1;
    std::vector<ExportSlot> slots;  // the slots that sound, in slot order
};

// The group a slot's hits end each other's in, for the formats' choke groups: the kit's choke
// group 1..8 (whose slots then also stop their own earlier hits: the formats name one group per
// sound), 100 + slot number for a mono slot in no group, 0 for none.
int ExportChokeGroupOf(const ExportSlot& slot);
// The fade (ms) a slot's sounding hits get when a hit of its group stops them, for formats that
// give a stopped sound one fade: the longest choke time among the slots of its group.
int ExportChokeFadeMs(const KitExport& kit, const ExportSlot& slot);
// The keys a slot answers, 0..127: its note, then its second note when it has another one.
std::vector<int> ExportKeysOf(const ExportSlot& slot);
// For the formats' texts: a number with that many decimals (never the locale's comma), and text
// as UTF-8 with the characters XML reserves escaped (for content and attribute values alike).
std::string ExportNumber(double value, int decimals);
std::string ExportXmlText(const std::wstring& text);
// Writes text as the whole file at path. False when it cannot be written completely.
bool WriteExportText(const std::wstring& path, const std::string& text);

// Converts interleaved frames of channels from the engine's rate to rate (frames in, frames out);
// false when it cannot.
using ExportRateConverter =
    std::function<bool(const std::vector<float>& in, int channels, int rate, std::vector<float>& out)>;

struct KitExportOptions {
    int layers = kDefaultExportLayers;            // limited to 1..32
    int roundRobins = kDefaultExportRoundRobins;  // limited to 1..16
    int seed = 1;  // round robin r is rendered by an engine seeded with seed + r
    int rate = kExportRate;  // one of kExportRates; any but the engine's needs convert
    ExportRateConverter convert;
};

struct KitExportControl {
    // Hits done and the hits expected (the count drops when a slot turns out silent).
    std::function<void(int done, int total)> progress;
    const std::atomic<bool>* cancel = nullptr;  // checked between render calls of 512 frames
};

enum class KitExportResult { Done, Cancelled, Failed };

// The kit an export renders: a kit file, or the kit as a program holds it at one moment (its
// voices as edited, its notes, mix values and play rules), copied so that the program may go on
// editing while the export renders on another thread.
struct KitExportSlotSettings {
    int note = 0;
    double level = 1.0;
    double pan = 0.5;
    PlayRules rules;
};
struct KitExportSource {
    // A kit file ("ALL" file with its instrument files); empty: the built-in default kit, or
    // the copied kit below when it holds voices.
    std::wstring kitPath;
    // The name the formats' files are given; empty: the kit file's name, or "Vandra".
    std::wstring kitName;
    std::vector<VoiceParam> voices;  // empty, or one per slot in slot order
    std::array<KitExportSlotSettings, kSlotCount> slots{};
};
// The kit as it is now, named name: its voices copied under the kit lock, its slots' settings
// read from their atomics. Any thread but the audio thread.
KitExportSource KitExportSourceOf(const Kit& kit, const std::wstring& name);

// A writer of one sampler format: writes its files into folder (ending with "/"). False when a
// file cannot be written.
using KitExportWriter = std::function<bool(const KitExport& kit, const std::wstring& folder)>;

// Renders the kit file's hits (an empty path: the built-in default kit) into folder/samples and
// describes them in kit. At another rate than the engine's each hit is converted before its fade.
// Failed with error set when the kit cannot be read, the rate is not one of kExportRates or has
// no converter, a hit cannot be converted or a file cannot be written; Cancelled when the flag
// was set.
KitExportResult RenderKitExport(const std::wstring& kitPath, const KitExportOptions& options,
                                const std::wstring& folder, KitExport& kit, const KitExportControl& control,
                                std::wstring& error);
// The same from any source; error is the kit file's path when that cannot be read.
KitExportResult RenderKitExport(const KitExportSource& source, const KitExportOptions& options,
                                const std::wstring& folder, KitExport& kit, const KitExportControl& control,
                                std::wstring& error);

// The whole export: the hits and every writer's files in a temporary folder beside destination,
// then that folder renamed to destination (an existing one is replaced only then). On failure
// error names the folder; nothing is left of a cancelled or failed export.
KitExportResult ExportKit(const std::wstring& kitPath, const std::wstring& destination, const KitExportOptions& options,
                          const std::vector<KitExportWriter>& writers, const KitExportControl& control,
                          std::wstring& error);
KitExportResult ExportKit(const KitExportSource& source, const std::wstring& destination,
                          const KitExportOptions& options, const std::vector<KitExportWriter>& writers,
                          const KitExportControl& control, std::wstring& error);

// Writes interleaved float frames (-1..1) as a 24-bit PCM WAV file. False when it cannot be
// written completely.
bool WritePcm24Wave(const std::wstring& path, int channels, int rate, const std::vector<float>& interleaved);
