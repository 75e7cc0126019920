// One partial of one sounding note: turns a PartialParam (in the note's private copy of the
// voice) and a velocity into blocks of samples. Per block: pitch envelope and oscillator, OSC amp
// stage, filter bank (two biquads and the wave shaper, parallel or serial), resonant filter, VCA
// stage scaled by the partial level.
//
// Threads: a partial of the mixer's note pool is built at start-up and set up and started on the
// audio thread from a voice snapshot's prepared partial (no allocation); a partial built on its
// own (tests, tools) is set up from its parameters on the thread that builds it. Render runs on
// the audio thread only. ReleaseEnvelopes, Truncate and
// IsHoldingSustain may be called from control threads while the audio thread renders: they only
// touch atomics, and the audio thread acts on a request at its next sample (cut) or next
// 16-sample step (release).
#pragma once

#include "engine/AmpStage.h"
#include "engine/BiquadFilter.h"
#include "engine/CutoffOffsetTable.h"
#include "engine/EnvelopePlayer.h"
#include "engine/MetallicOscillator.h"
#include "engine/ResonantFilter.h"
#include "engine/WaveShaper.h"
#include "engine/WavetableOscillator.h"

#include <atomic>
#include <vector>

class NoiseGenerator;
class PartialParam;
class VoiceParam;

// What a partial uses besides its parameters; owned by the engine, shared by every note.
struct PartialContext {
    CutoffOffsetTable* m_cutoffTable = nullptr;  // none: the velocity offset is 0
    const NoiseGenerator* m_noise = nullptr;     // none: the noise types are silent
    const ShaperCanvasSize* m_shaperCanvas = nullptr;  // none: 265 x 265
    // The metallic oscillator's start phases (the engine's own source); none: the system's.
    RandomSource* m_random = nullptr;
    ShaperTableCache* m_shaperCache = nullptr;  // none: every note computes its shaper table
};

// What every note started from one voice snapshot shares for one partial: the parameters (owned
// by the snapshot), the four envelopes' points and the wave shaper's table, all computed when the
// snapshot is built so that starting a pooled note allocates nothing.
struct PreparedPartial {
    const PartialParam* m_param = nullptr;
    PreparedEnvelope m_pitch;
    PreparedEnvelope m_oscAmp;
    PreparedEnvelope m_vcf;
    PreparedEnvelope m_vca;
    std::array<double, WaveShaper::kTableSize> m_shaper{};
    // The two biquads designed from the parameters, with empty histories: a note copies them
    // instead of designing (tan, pow and sqrt) at every note-on.
    BiquadFilter m_biquad1;
    BiquadFilter m_biquad2;
    // The velocity-to-cutoff row of the resonant filter, put in the engine's table at note-on.
    CutoffOffsetTable::Row m_cutoffRow;
    // The metallic oscillator's squares with their frequencies and zero phases.
    MetallicOscillator m_metallic;

    // Snapshot-building thread (may allocate): param must outlive this. The shaper table is the
    // one a newly built partial would compute on a width x height canvas.
    void Prepare(const PartialParam* param, int instrument, int index, int shaperWidth, int shaperHeight,
                 ShaperTableCache* cache);
};

class PartialVoice {
public:
    // The largest block Render accepts: the block buffer's capacity, allocated at SetUp (a pooled
    // partial: at construction).
    static constexpr int kMaxBlockFrames = kRenderChunkFrames;
    // Frequencies handed to the oscillator every 16 samples are kept within these (Hz).
    static constexpr double kMinFrequency = 20.0;
    static constexpr double kMaxFrequency = 20000.0;

    PartialVoice();
    PartialVoice(int index, const PartialContext& context);
    // A partial of the note pool: its block buffer is allocated here, once.
    PartialVoice(int index, const PartialContext& context, bool pooled);
    PartialVoice(const PartialVoice&) = delete;
    PartialVoice& operator=(const PartialVoice&) = delete;

    // Note-building thread: allocates and zeroes the block buffer of a sounding type (the others
    // have none and read as silence), keeps param (not owned; it
    // must live as long as this partial and not change), rebuilds this partial's cutoff offset
    // row, prepares the oscillators, envelopes and filters. An oscillator type outside 1..7
    // leaves the partial silent and finished. phaseWords: the metallic oscillator's start-phase
    // words, PhaseWordsWanted(param) of them.
    void SetUp(int instrument, const PartialParam* param, const uint32_t* phaseWords);
    // As above, reading the start phases from the context's source on its own.
    void SetUp(int instrument, const PartialParam* param);
    // Any thread, no allocation once the block exists (pooled partials): as above from a
    // snapshot's prepared partial, which must outlive the note.
    void SetUp(int instrument, const PreparedPartial& prepared, const uint32_t* phaseWords);
    // How many start-phase words SetUp takes for these parameters.
    static int PhaseWordsWanted(const PartialParam* param);
    // Note-building thread, once after SetUp: starts the partial with the note's velocity.
    void Start(int instrument, int velocity);
    // Audio thread: renders frames samples (at most kMaxBlockFrames) into the block buffer.
    // No allocation, no lock, no transcendental function per sample.
    void Render(int frames);
    // Audio thread: renders the next frames samples into the block buffer from offset on (the
    // noise buffers are read from the same offset). Requests are taken at its start, so a note
    // rendering its block in 16-sample pieces lets a release or cut take hold within the block.
    void RenderRange(int offset, int frames);
    // Audio thread: as RenderRange of each of count partials (at most kMaxSideBySide) in turn,
    // with the same samples; the chains after the oscillators of partials of one kind
    // (PartialLanes) run side by side in SIMD lanes.
    static constexpr int kMaxSideBySide = 16;
    static void RenderSideBySide(PartialVoice* const* partials, int count, int offset, int frames);

    // Audio thread, the two parts of RenderRange, each for frames samples from offset on (as
    // Range limits them): requests and oscillator; the chain after it (OSC amp stage, filter
    // bank, resonant filter, VCA stage).
    bool Range(int& offset, int& frames) const;
    void RenderFront(int offset, int frames);
    void RenderChain(int offset, int frames);
    // The kind of RenderChain's filters, as 8 (resonant filter on) + 4, 2, 1 (first biquad,
    // shaper, second biquad on in series); -1 for the parallel bank, which has no lanes.
    int LaneKind() const;

    // Any thread: request the release of every envelope that has a sustain point.
    void ReleaseEnvelopes();
    // Any thread: request the truncate fade of the VCA stage.
    void Truncate();
    // Any thread: request the VCA stage's fast fade (AmpStage::FadeOutFast).
    void FadeOutFast();
    // Any thread: whether any of the four envelopes holds at its sustain point. False from the
    // moment a release is requested, before the audio thread has taken the request.
    bool IsHoldingSustain() const;

    // Audio thread (or before the note is published).
    bool IsFinished() const { return m_finished; }
    // kMaxBlockFrames samples; a partial without a block gives silence.
    const double* Block() const { return m_sounding ? m_block.data() : Silence(); }
    static const double* Silence();

    // GUI or note-building thread: rebuilds the cutoff offset rows of the eight partials of an
    // instrument from their cutoff offsets and velocity depths.
    static void RefreshInstrument(const VoiceParam& voice, int instrument, CutoffOffsetTable& table);

    // The frequency handed to the oscillator at a step, limited to 20..20000 Hz (NaN gives 20).
    static double LimitFrequency(double frequency);

    int m_index = 0;
    const PartialParam* m_param = nullptr;
    PartialContext m_context;
    std::vector<double> m_block;
    bool m_sounding = false;  // of a sounding type: m_block holds its samples
    const WaveShaper::Table* m_preparedShaper = nullptr;  // the snapshot's table, if set up from one
    const PreparedPartial* m_prepared = nullptr;  // the snapshot's partial, if set up from one
    bool m_finished = true;
    int m_oscType = 0;
    int m_noiseIndex = 0;
    double m_baseFrequency = 0.0;

    EnvelopePlayer m_pitch;
    double m_pitchValue = 0.0;
    double m_pitchIncrement = 0.0;

    WavetableOscillator m_sine{WavetableOscillator::Sine};
    WavetableOscillator m_saw{WavetableOscillator::Saw};
    WavetableOscillator m_triangle{WavetableOscillator::Triangle};
    WavetableOscillator m_square{WavetableOscillator::Square};
    MetallicOscillator m_metallic;

    AmpStage m_oscAmp;
    WaveShaper m_shaper;
    // The table the shaper reads: the snapshot's, or m_shaper's own when set up from parameters.
    const WaveShaper::Table* m_shaperTable = &m_shaper.m_table;
    int m_shaperWidth = ShaperCanvasSize::kDefault;
    int m_shaperHeight = ShaperCanvasSize::kDefault;
    BiquadFilter m_biquad1;
    BiquadFilter m_biquad2;
    ResonantFilter m_vcf;
    AmpStage m_vca;

    enum Request : unsigned { kReleaseRequest = 1u, kTruncateRequest = 2u, kFastFadeRequest = 4u };
    std::atomic<unsigned> m_requests{0};
    std::atomic<bool> m_releaseRequested{false};  // set by ReleaseEnvelopes, never cleared

private:
    // Marks the partial sounding or silent and readies its block; false for a silent one.
    bool StartBlock(int instrument, const PartialParam* param);
    WavetableOscillator* Wavetable();
    void DesignBiquads();
    void TakeRequests();
    void RunOscillator(double* block, int noiseOffset, int frames);
    void RunFilterBank(double* block, int frames);
};
