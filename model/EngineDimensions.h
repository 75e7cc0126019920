// The engine's fixed dimensions. Every layer sizes its buffers, tables and loops from these, so
// this header stays free of includes and sits in the lowest layer.
#pragma once

// Sample rate the engine always computes at (Hz), whatever rate the output device plays.
constexpr int kEngineRate = 44100;
// Most frames one render call produces.
constexpr int kMaxRenderFrames = 8192;
// Frames the engine renders in one pass: voice blocks, mix buffers and noise buffers hold this
// many, and a render call for more is split into passes. Small enough that a note-on does not
// pay for zeroing large blocks, large enough that a pass costs little more than its samples.
constexpr int kRenderChunkFrames = 1024;
// Instrument slots of a kit.
constexpr int kSlotCount = 16;
// Partials of a voice.
constexpr int kPartialCount = 8;
