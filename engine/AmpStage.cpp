/*
 * Follows an envelope in linear ramps: at an envelope step OnStep turns the player's target into a
 * per-sample increment, which ApplyRuns adds to m_level while it multiplies the block. Points must
 * be loaded through Prepare or Use before rendering. During a truncate fade m_level stands still
 * and m_fade falls instead. m_finished is set at the envelope's end, at the fade's end, or when a
 * truncated level lies below kEnvelopeFloor.
 */
#include "engine/AmpStage.h"

#include "model/VoiceParam.h"

#include <cmath>

namespace {

constexpr std::array<double, 256> MakeFadeCurve() {
    std::array<double, 256> curve{};
    // The two parabolas meet at u = 0.5, where both give 0.5, so the fall has no jump.
    for (int k = 0; k < 256; ++k) {
        const double u = k / 255.0;
        curve[k] = u <= 0.5 ? 1.0 - 2.0 * u * u : 2.0 * (1.0 - u) * (1.0 - u);
    }
    return curve;
}

}  // namespace

const std::array<double, 256> FadeCurve = MakeFadeCurve();

void AmpStage::Prepare(const EnvParam& envelope) {
    Prepare(EnvelopePlayer::PointsOf(envelope.m_controlPoints), envelope.m_envDepth);
}

void AmpStage::Prepare(std::vector<EnvelopePoint> points, double depth) {
    // The player keeps only a view of the points, so m_own must hold them, unchanged, for as long
    // as the stage plays.
    m_player.m_own = EnvelopePlayer::PrepareOf(std::move(points), EnvelopePlayer::EmptyList::Silent);
    Use(m_player.m_own, depth);
}

void AmpStage::Use(const PreparedEnvelope& points, double depth) {
    m_player.Use(points);
    // A depth read from a file may hold any double; limited like the envelope values.
    m_depth = LimitEnvelopeValue(depth);
    Start();
}

void AmpStage::Start() {
    // Must come first: the level and the first increment are read from the restarted player.
    m_player.Start();
    m_level = m_player.InitialValue();
    m_increment = (m_player.Target() - m_level) / kEnvelopeStep;
    m_truncating = false;
    m_finished = false;
    m_fade = 1.0;
    m_fadePosition = 0.0;
    m_fadeStep = kFadeStep;
}

void AmpStage::Truncate() {
    m_truncating = true;
    m_fadePosition = 0.0;
    m_fade = 1.0;
    m_fadeStep = kFadeStep;
}

void AmpStage::FadeOutFast() {
    if (m_finished) return;
    // Truncate sets the fade back to 1, which would be heard as a jump during a running fade.
    if (!m_truncating) Truncate();
    m_fadeStep = kStealFadeStep;
}

void AmpStage::OnStep() {
    if (m_player.GetState() == EnvelopePlayer::Sustain) {
        m_increment = (m_player.Target() - m_level) / kEnvelopeStep;
    } else if ((m_truncating && m_level < kEnvelopeFloor) || m_player.HasEnded()) {
        m_finished = true;
        m_increment = 0.0;
    } else if (!m_truncating) {
        m_increment = (m_player.Target() - m_level) / kEnvelopeStep;
    }
}

void AmpStage::AdvanceFade() {
    m_fadePosition += m_fadeStep;
    if (m_fadePosition < 255.0) {
        // Below 255, k is at most 254, so k + 1 stays inside the table.
        const int k = static_cast<int>(m_fadePosition);
        m_fade = FadeCurve[k] + (FadeCurve[k + 1] - FadeCurve[k]) * (m_fadePosition - k);
        if (m_fade > kEnvelopeFloor) return;
    }
    m_fade = 0.0;
    m_truncating = false;
    m_finished = true;
}

namespace {

template <bool kFiniteOnly>
inline double Store(double value) {
    return kFiniteOnly && !std::isfinite(value) ? 0.0 : value;
}

}  // namespace

// Audio thread.
template <bool kFiniteOnly>
void AmpStage::ApplyRuns(double* block, int n, double L) {
    for (int j = 0; j < n;) {
        const int run = BeginRun(j, n);
        double* x = block + j;
        if (!m_truncating) {
            const double depth = m_depth;
            const double fade = m_fade;
            const double increment = m_increment;
            double level = m_level;
            for (int k = 0; k < run; ++k) {
                x[k] = Store<kFiniteOnly>(depth * level * L * fade * x[k]);
                level += increment;
            }
            SetLevel(level);
        } else {
            for (int k = 0; k < run; ++k) {
                // Tested for each sample because AdvanceFade may clear m_truncating in mid-run;
                // the rest of the run then takes the other branch with m_fade at 0.
                if (m_truncating) {
                    // The level stays frozen while the fade runs.
                    if (!m_finished) AdvanceFade();
                    x[k] = Store<kFiniteOnly>(m_depth * m_level * L * m_fade * x[k]);
                } else {
                    x[k] = Store<kFiniteOnly>(m_depth * m_level * L * m_fade * x[k]);
                    m_level += m_increment;
                    m_player.SetCurrentValue(m_level);
                }
            }
        }
        j += run;
    }
}

// The header's inline Apply and ApplyFinite need these two instances at link time, as the
// template's body is visible only here.
template void AmpStage::ApplyRuns<false>(double*, int, double);
template void AmpStage::ApplyRuns<true>(double*, int, double);
