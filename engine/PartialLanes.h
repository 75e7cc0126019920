// The chain after the oscillator (OSC amp stage, filter bank, resonant filter, VCA stage) of
// several partials side by side in SIMD lanes: two
// doubles with SSE2 (every x86-64 processor, and the 32-bit builds, which compute with SSE2),
// four with AVX2 where the processor has it, chosen when the program starts. Each lane does the
// same operations in the same order as the partial's own RenderChain, with no fused
// multiply-add, so the samples are the same bits whichever width renders them.
//
// Threads: RenderChain on the audio thread (no allocation, no lock); ForceSse2 on a test's
// thread before any render.
#pragma once

#include <array>

class PartialVoice;

namespace PartialLanes {

constexpr int kMaxWidth = 4;

// Whether this processor has AVX2 (and the system keeps its registers).
bool HasAvx2();
// Whether the lanes use AVX2: where the processor has it, unless a test forces SSE2.
bool UsesAvx2();
// Tests: true makes the lanes use SSE2 whatever the processor has; false undoes it.
void ForceSse2(bool force);
// The widest lanes: 4 with AVX2, 2 with SSE2, 1 without SIMD (every partial alone).
int Width();

// RenderChain of width partials (2, or 4 where Width() is 4) of one kind (PartialVoice::LaneKind, not -1) for n
// samples from offset on; false, with nothing done, when the width is not available, an amp
// stage is fading out (truncating) or the stages' envelopes do not all step together.
bool RenderChain(PartialVoice* const* partials, int width, int kind, int offset, int n);

// The wave shaper's step of the lanes for `width` values (2, or 4 where Width() is 4), lane l
// reading tables[l]: what RenderChain computes where WaveShaper::Process would. False, with
// nothing done, when the width is not available. Any thread.
bool Shape(const std::array<double, 101>* const* tables, const double* in, double* out, int width);

}  // namespace PartialLanes
