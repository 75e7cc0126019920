#include "engine/PartialVoice.h"

#include "engine/CutoffOffsetTable.h"
#include "engine/NoiseGenerator.h"
#include "engine/PartialLanes.h"
#include "model/Diagnostics.h"
#include "model/VoiceParam.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// SetUp, Start and RenderRange all make this test, so a type outside the range gets no block and
// is never rendered.
bool IsSoundingType(int type) { return type >= OSC_SINE && type <= OSC_WN2; }

}  // namespace

PartialVoice::PartialVoice() : PartialVoice(0, PartialContext()) {}

PartialVoice::PartialVoice(int index, const PartialContext& context)
    : m_index(index), m_context(context) {
    if (context.m_shaperCanvas) {
        m_shaperWidth = context.m_shaperCanvas->Width();
        m_shaperHeight = context.m_shaperCanvas->Height();
    }
}

PartialVoice::PartialVoice(int index, const PartialContext& context, bool pooled) : PartialVoice(index, context) {
    if (pooled) m_block.assign(kMaxBlockFrames, 0.0);
}

void PreparedPartial::Prepare(const PartialParam* param, int instrument, int index, int shaperWidth,
                              int shaperHeight, ShaperTableCache* cache) {
    m_param = param;
    if (!param) return;
    DebugTrace("VeloDepth: %f\n", param->m_vcfParam.m_velocityDepth);
    m_pitch = EnvelopePlayer::PrepareOf(EnvelopePlayer::PointsOf(param->m_pitchEnv.m_controlPoints),
                                        EnvelopePlayer::EmptyList::HoldOne);
    m_oscAmp = EnvelopePlayer::PrepareOf(EnvelopePlayer::PointsOf(param->m_oscVcaParam.m_controlPoints),
                                         EnvelopePlayer::EmptyList::Silent);
    m_vcf = EnvelopePlayer::PrepareOf(EnvelopePlayer::PointsOf(param->m_vcfParam.m_VCFFcEnv.m_controlPoints),
                                      EnvelopePlayer::EmptyList::HoldOne);
    m_vca = EnvelopePlayer::PrepareOf(EnvelopePlayer::PointsOf(param->m_vcaParam.m_envParam.m_controlPoints),
                                      EnvelopePlayer::EmptyList::Silent);
    // A fresh shaper: a curve of fewer than two points leaves a new partial's table at zero.
    WaveShaper shaper;
    shaper.Build(param->m_waveShaping.m_controlPoints, shaperWidth, shaperHeight, cache, instrument, index);
    m_shaper = shaper.m_table;
    m_biquad1 = BiquadFilter();
    m_biquad2 = BiquadFilter();
    const BiquadParam& b1 = param->m_biquad1;
    const BiquadParam& b2 = param->m_biquad2;
    m_biquad1.Design(b1.m_type, b1.m_freq, b1.m_gain, b1.m_q);
    m_biquad2.Design(b2.m_type, b2.m_freq, b2.m_gain, b2.m_q);
    m_cutoffRow = CutoffOffsetTable::ComputeRow(param->m_vcfParam.m_offsetFreq, param->m_vcfParam.m_velocityDepth);
    const std::array<uint32_t, MetallicOscillator::kMaxSquares> zeroPhases{};
    m_metallic.SetUpWithPhases(&param->m_metallic, zeroPhases.data());
}

double PartialVoice::LimitFrequency(double frequency) {
    if (frequency >= kMaxFrequency) return kMaxFrequency;
    // The comparison is negated so that NaN, which fails every ordered comparison, ends at the
    // lower limit instead of passing through to the oscillator.
    if (!(frequency >= kMinFrequency)) return kMinFrequency;
    return frequency;
}

void PartialVoice::RefreshInstrument(const VoiceParam& voice, int instrument,
                                     CutoffOffsetTable& table) {
    for (int k = 0; k < kPartialCount; ++k) {
        const VCFParam& vcf = voice.Partial(k)->m_vcfParam;
        table.BuildCutoffRow(instrument, k, vcf.m_offsetFreq, vcf.m_velocityDepth);
    }
}

void PartialVoice::SetUp(int instrument, const PartialParam* param) {
    uint32_t words[MetallicOscillator::kMaxSquares];
    MetallicOscillator::ReadPhaseWords(m_context.m_random, words, PhaseWordsWanted(param));
    SetUp(instrument, param, words);
}

// The condition must match the one in SetUp, which hands the words to the metallic oscillator for
// every sounding type, not just the metallic one. A null parameter set wants none.
int PartialVoice::PhaseWordsWanted(const PartialParam* param) {
    return param && IsSoundingType(param->m_type) ? MetallicOscillator::SquareCount(param->m_metallic) : 0;
}

void PartialVoice::DesignBiquads() {
    if (m_prepared) {
        m_biquad1 = m_prepared->m_biquad1;
        m_biquad2 = m_prepared->m_biquad2;
        return;
    }
    const BiquadParam& b1 = m_param->m_biquad1;
    const BiquadParam& b2 = m_param->m_biquad2;
    m_biquad1.Design(b1.m_type, b1.m_freq, b1.m_gain, b1.m_q);
    m_biquad2.Design(b2.m_type, b2.m_freq, b2.m_gain, b2.m_q);
}

// One shared block of zeros stands in for every partial without a buffer, so a mixer can read a
// full block from any partial without testing for it.
const double* PartialVoice::Silence() {
    static const std::array<double, kMaxBlockFrames> silence{};
    return silence.data();
}

void PartialVoice::SetUp(int instrument, const PartialParam* param, const uint32_t* phaseWords) {
    m_param = param;
    m_preparedShaper = nullptr;
    m_prepared = nullptr;
    if (!StartBlock(instrument, param)) return;
    m_metallic.SetUpWithPhases(&param->m_metallic, phaseWords);
    m_pitch.Prepare(param->m_pitchEnv.m_controlPoints, EnvelopePlayer::EmptyList::HoldOne);
    // The biquads are designed when the partial starts, right after this.
    DebugTrace("VeloDepth: %f\n", param->m_vcfParam.m_velocityDepth);
    m_vcf.Prepare(&param->m_vcfParam);
    m_oscAmp.Prepare(param->m_oscVcaParam);
    m_vca.Prepare(param->m_vcaParam.m_envParam);
}

// Any thread; audio thread for pooled notes.
void PartialVoice::SetUp(int instrument, const PreparedPartial& prepared, const uint32_t* phaseWords) {
    const PartialParam* param = prepared.m_param;
    m_param = param;
    m_preparedShaper = &prepared.m_shaper;
    m_prepared = &prepared;
    if (!StartBlock(instrument, param)) return;
    m_metallic.SetUpFrom(prepared.m_metallic, phaseWords);
    m_pitch.Use(prepared.m_pitch);
    m_vcf.Use(&param->m_vcfParam, prepared.m_vcf);
    m_oscAmp.Use(prepared.m_oscAmp, param->m_oscVcaParam.m_envDepth);
    m_vca.Use(prepared.m_vca, param->m_vcaParam.m_envParam.m_envDepth);
}

bool PartialVoice::StartBlock(int instrument, const PartialParam* param) {
    // A pooled partial played notes before: the stages whose Start keeps their state (filter
    // history, level cache) begin again as a new partial's would. Only the oscillator of this
    // note's type is read before its next set-up, so only that one starts over.
    m_biquad1 = BiquadFilter();
    m_biquad2 = BiquadFilter();
    m_sounding = param && IsSoundingType(param->m_type);
    switch (m_sounding ? param->m_type : 0) {
    case OSC_SINE: m_sine = WavetableOscillator(WavetableOscillator::Sine); break;
    case OSC_SAW: m_saw = WavetableOscillator(WavetableOscillator::Saw); break;
    case OSC_TRIANGLE: m_triangle = WavetableOscillator(WavetableOscillator::Triangle); break;
    case OSC_SQUARE: m_square = WavetableOscillator(WavetableOscillator::Square); break;
    default: break;
    }
    if (!m_sounding) {
        m_finished = true;
        return false;
    }
    // A pooled partial's block is left as it is: every pass writes each frame it reads back.
    if (m_block.size() != static_cast<size_t>(kMaxBlockFrames)) m_block.assign(kMaxBlockFrames, 0.0);
    if (m_context.m_cutoffTable && m_prepared)
        m_context.m_cutoffTable->StoreRow(instrument, m_index, m_prepared->m_cutoffRow);
    else if (m_context.m_cutoffTable)
        m_context.m_cutoffTable->BuildCutoffRow(instrument, m_index, param->m_vcfParam.m_offsetFreq,
                                                param->m_vcfParam.m_velocityDepth);
    return true;
}

// Gives null for the metallic and noise types, which callers take to mean that there is no
// wavetable to set up or retune.
WavetableOscillator* PartialVoice::Wavetable() {
    switch (m_oscType) {
    case OSC_SINE: return &m_sine;
    case OSC_SAW: return &m_saw;
    case OSC_TRIANGLE: return &m_triangle;
    case OSC_SQUARE: return &m_square;
    default: return nullptr;
    }
}

void PartialVoice::Start(int instrument, int velocity) {
    m_requests.store(0, std::memory_order_relaxed);
    m_releaseRequested.store(false, std::memory_order_relaxed);
    if (!m_param || !m_sounding || !IsSoundingType(m_param->m_type)) return;
    const PartialParam& p = *m_param;
    m_finished = false;
    m_oscType = p.m_type;
    m_noiseIndex = m_oscType == OSC_WN2 ? 1 : 0;
    m_baseFrequency = 440.0 * std::exp2((static_cast<double>(p.gNoteNo) - 69.0) / 12.0);

    m_pitch.Start();
    const double e0 = m_pitch.InitialValue();
    const double e16 = m_pitch.Target();
    m_pitchValue = e0;
    m_pitchIncrement = (e16 - e0) / kEnvelopeStep;
    if (WavetableOscillator* osc = Wavetable())
        osc->SetUp(m_baseFrequency * e0, p.m_detune, m_baseFrequency * e16);

    // A snapshot's table is read where it is; nothing changes it while notes play it.
    m_shaperTable = m_preparedShaper ? m_preparedShaper : &m_shaper.m_table;
    if (!m_preparedShaper)
        m_shaper.Build(p.m_waveShaping.m_controlPoints, m_shaperWidth, m_shaperHeight, m_context.m_shaperCache,
                       instrument, m_index);
    DesignBiquads();
    m_oscAmp.Start();
    if (m_context.m_cutoffTable)
        m_vcf.Start(*m_context.m_cutoffTable, instrument, m_index, velocity);
    else
        m_vcf.Start(0.0f);
    m_vca.Start();
}

void PartialVoice::ReleaseEnvelopes() {
    // Marked at once, so that a second note-off arriving before the audio thread has taken this
    // request cuts the note instead of asking for the same release again.
    m_releaseRequested.store(true, std::memory_order_relaxed);
    m_requests.fetch_or(kReleaseRequest, std::memory_order_release);
}

void PartialVoice::Truncate() { m_requests.fetch_or(kTruncateRequest, std::memory_order_release); }

void PartialVoice::FadeOutFast() { m_requests.fetch_or(kFastFadeRequest, std::memory_order_release); }

bool PartialVoice::IsHoldingSustain() const {
    if (m_releaseRequested.load(std::memory_order_relaxed)) return false;
    return m_pitch.IsHoldingSustain() || m_oscAmp.m_player.IsHoldingSustain() ||
           m_vcf.m_envelope.IsHoldingSustain() || m_vca.m_player.IsHoldingSustain();
}

void PartialVoice::TakeRequests() {
    // Audio thread.
    const unsigned requests = m_requests.exchange(0, std::memory_order_acquire);
    if (requests & kReleaseRequest) {
        // Each player ignores the request when its list has no sustain point.
        m_pitch.RequestRelease();
        m_oscAmp.m_player.RequestRelease();
        m_vcf.m_envelope.RequestRelease();
        m_vca.m_player.RequestRelease();
    }
    if (requests & kTruncateRequest) m_vca.Truncate();
    if (requests & kFastFadeRequest) m_vca.FadeOutFast();
}

void PartialVoice::RunOscillator(double* block, int noiseOffset, int frames) {
    // Audio thread. The oscillator's kind and the mute stay the same for the whole note, so they
    // are chosen once per run of samples between two pitch steps.
    const PartialParam& p = *m_param;
    WavetableOscillator* osc = Wavetable();
    const double* noise =
        m_context.m_noise && m_oscType >= OSC_WN1 ? m_context.m_noise->Buffer(m_noiseIndex) + noiseOffset : nullptr;
    const bool mute = p.m_mute != 0;
    for (int i = 0; i < frames;) {
        const int run = m_pitch.NextRun(i, frames, [&] {
            const double target = m_pitch.Target();
            // The slope starts from the value actually reached, so the pitch value does not jump
            // at a step: at 1.2 with a target of 1.0 it becomes -0.0125 per sample. The frequency
            // limit applies only to what the oscillator receives, not to this value.
            m_pitchIncrement = (target - m_pitchValue) / kEnvelopeStep;
            if (osc) osc->SetFrequency(LimitFrequency(m_baseFrequency * target));
        });
        double* out = block + i;
        // A muted partial writes zeros but still advances its pitch envelope and passes through
        // the later stages, so it can still finish.
        if (mute) {
            std::fill(out, out + run, 0.0);
        } else if (osc) {
            osc->Render(out, run, p.m_duty);
        } else if (m_oscType == OSC_METALLIC) {
            for (int k = 0; k < run; ++k) out[k] = m_metallic.Next();
        } else if (noise) {
            // The pointer already includes the block offset, so adding i continues through the
            // noise buffer: offset 32 and i = 8 read from sample 40.
            std::copy(noise + i, noise + i + run, out);
        } else {
            std::fill(out, out + run, 0.0);
        }
        double value = m_pitchValue;
        const double increment = m_pitchIncrement;
        // Repeated addition rounds as a per-sample update would; multiplying the increment by the
        // run length could differ in the last bits.
        for (int k = 0; k < run; ++k) value += increment;
        m_pitchValue = value;
        m_pitch.SetCurrentValue(value);
        i += run;
    }
}

namespace {

// Audio thread: one pass of the serial bank with the active stages fixed, the filter states held in registers
// (copies, so that the stores to the block cannot alias them).
template <bool kBiquad1, bool kShaper, bool kBiquad2>
void RunSerial(double* block, int frames, BiquadFilter& biquad1, const WaveShaper::Table& shaper, BiquadFilter& biquad2) {
    BiquadFilter b1 = biquad1;
    BiquadFilter b2 = biquad2;
    for (int i = 0; i < frames; ++i) {
        double x = block[i];
        if (kBiquad1) x = b1.Process(x);
        if (kShaper) x = WaveShaper::Process(shaper, x);
        if (kBiquad2) x = b2.Process(x);
        block[i] = x;
    }
    if (kBiquad1) biquad1 = b1;
    if (kBiquad2) biquad2 = b2;
}

}  // namespace

void PartialVoice::RunFilterBank(double* block, int frames) {
    // Audio thread.
    const PartialParam& p = *m_param;
    if (p.m_filterConnection == FILTER_PARALLEL) {
        const double level1 = LimitEnvelopeValue(p.m_biquadLevel1);
        const double level2 = LimitEnvelopeValue(p.m_biquadLevel2);
        BiquadFilter b1 = m_biquad1;
        BiquadFilter b2 = m_biquad2;
        for (int i = 0; i < frames; ++i) {
            const double x = block[i];
            const double y1 = b1.Process(x);
            const double y2 = b2.Process(x);
            block[i] = y2 * level2 + y1 * level1;
        }
        m_biquad1 = b1;
        m_biquad2 = b2;
    } else if (p.m_filterConnection == FILTER_SERIAL) {
        const int active = (p.m_biquad1.m_bThru ? 0 : 4) | (p.m_waveShaping.m_bThru ? 0 : 2) | (p.m_biquad2.m_bThru ? 0 : 1);
        switch (active) {
        case 0: break;  // everything bypassed: the block passes unchanged
        case 1: RunSerial<false, false, true>(block, frames, m_biquad1, *m_shaperTable, m_biquad2); break;
        case 2: RunSerial<false, true, false>(block, frames, m_biquad1, *m_shaperTable, m_biquad2); break;
        case 3: RunSerial<false, true, true>(block, frames, m_biquad1, *m_shaperTable, m_biquad2); break;
        case 4: RunSerial<true, false, false>(block, frames, m_biquad1, *m_shaperTable, m_biquad2); break;
        case 5: RunSerial<true, false, true>(block, frames, m_biquad1, *m_shaperTable, m_biquad2); break;
        case 6: RunSerial<true, true, false>(block, frames, m_biquad1, *m_shaperTable, m_biquad2); break;
        default: RunSerial<true, true, true>(block, frames, m_biquad1, *m_shaperTable, m_biquad2); break;
        }
    }
}

void PartialVoice::Render(int frames) { RenderRange(0, frames); }

bool PartialVoice::Range(int& offset, int& frames) const {
    if (!m_param || !m_sounding || !IsSoundingType(m_oscType)) return false;
    offset = std::clamp(offset, 0, kMaxBlockFrames);
    frames = std::clamp(frames, 0, kMaxBlockFrames - offset);
    return true;
}

void PartialVoice::RenderRange(int offset, int frames) {
    // Audio thread.
    if (!Range(offset, frames)) return;
    RenderFront(offset, frames);
    RenderChain(offset, frames);
}

void PartialVoice::RenderFront(int offset, int n) {
    // Audio thread.
    TakeRequests();
    RunOscillator(m_block.data() + offset, offset, n);
}

void PartialVoice::RenderChain(int offset, int n) {
    // Audio thread.
    double* block = m_block.data() + offset;
    m_oscAmp.Apply(block, n, 1.0);
    RunFilterBank(block, n);
    if (!m_param->m_vcfParam.m_bThru) m_vcf.Process(block, n);
    // Gains and resonances from a file can overflow a filter; such a partial falls silent
    // rather than poisoning the mix.
    m_vca.ApplyFinite(block, n, LimitEnvelopeValue(m_param->m_partialLevel));
    m_finished = m_vca.IsFinished();
}

int PartialVoice::LaneKind() const {
    const PartialParam& p = *m_param;
    if (p.m_filterConnection == FILTER_PARALLEL) return -1;
    // Any other connection but the serial one passes the block through the bank unchanged.
    const int active = p.m_filterConnection != FILTER_SERIAL
                           ? 0
                           : (p.m_biquad1.m_bThru ? 0 : 4) | (p.m_waveShaping.m_bThru ? 0 : 2) |
                                 (p.m_biquad2.m_bThru ? 0 : 1);
    return active | (p.m_vcfParam.m_bThru ? 0 : 8);
}

void PartialVoice::RenderSideBySide(PartialVoice* const* partials, int count, int offset, int frames) {
    // Audio thread. Each partial's stages run in their order; the chain after the oscillator of
    // partials of one kind runs side by side, lane by lane, each lane with the same operations in
    // the same order as RenderChain, so that every sample is the same.
    PartialVoice* lanes[kMaxSideBySide];
    int kinds[kMaxSideBySide];
    int n[kMaxSideBySide];
    int at[kMaxSideBySide];
    int playing = 0;
    for (int k = 0; k < count && playing < kMaxSideBySide; ++k) {
        PartialVoice* partial = partials[k];
        int o = offset, f = frames;
        if (!partial->Range(o, f)) continue;
        partial->RenderFront(o, f);
        lanes[playing] = partial;
        kinds[playing] = partial->LaneKind();
        at[playing] = o;
        n[playing] = f;
        ++playing;
    }
    const int width = PartialLanes::Width();
    if (playing < 2 || width < 2) {
        for (int k = 0; k < playing; ++k) lanes[k]->RenderChain(at[k], n[k]);
        return;
    }
    bool done[kMaxSideBySide] = {};
    for (int k = 0; k < playing; ++k) {
        if (done[k]) continue;
        PartialVoice* group[PartialLanes::kMaxWidth];
        int members[PartialLanes::kMaxWidth];
        int size = 0;
        if (kinds[k] >= 0)
            for (int j = k; j < playing && size < width; ++j)
                if (!done[j] && kinds[j] == kinds[k] && at[j] == at[k] && n[j] == n[k]) {
                    members[size] = j;
                    group[size++] = lanes[j];
                }
        // Too few of a kind for the widest lanes: two lanes, which every processor has.
        const int used = size == width ? width : 2;
        if (size >= 2 && PartialLanes::RenderChain(group, used, kinds[k], at[k], n[k])) {
            for (int m = 0; m < used; ++m) done[members[m]] = true;
            continue;
        }
        lanes[k]->RenderChain(at[k], n[k]);
        done[k] = true;
    }
}
