// The engine's fixed dimensions. Every layer sizes its buffers, tables and loops from these, so
// this header stays free of includes and sits in the lowest layer.
#pragma once

// Sample rate the engine always computes at (Hz), whatever rate the output device plays.
constexpr int kEngineRate = 44100;
// Most frames one render call produces; voice blocks, mix chunks and noise passes hold this many.
constexpr int kMaxRenderFrames = 8192;
// Instrument slots of a kit.
constexpr int kSlotCount = 16;
// Partials of a voice.
constexpr int kPartialCount = 8;
