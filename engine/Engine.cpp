/*
 * Wires the mixer to the engine's own cutoff table, shaper canvas, shaper cache, capture and
 * random source; the constructors differ only in how the random source is set up.
 */
#include "engine/Engine.h"

namespace {

// Stores addresses only, so the arguments must outlive the context and its copies.
PartialContext ContextOf(CutoffOffsetTable& table, const ShaperCanvasSize& canvas, ShaperTableCache& shapers) {
    PartialContext context;
    context.m_cutoffTable = &table;
    context.m_shaperCanvas = &canvas;
    context.m_shaperCache = &shapers;
    return context;  // the mixer adds its noise buffers
}

}  // namespace

Engine::Engine() : m_mixer(ContextOf(m_cutoffTable, m_shaperCanvas, m_shaperCache), &m_capture, &m_random) {}

Engine::Engine(RandomSource::Seed seed)
    : m_random(seed), m_mixer(ContextOf(m_cutoffTable, m_shaperCanvas, m_shaperCache), &m_capture, &m_random) {}

Engine::Engine(RandomSource::ReadFunction systemRandom)
    : m_random(systemRandom),
      m_mixer(ContextOf(m_cutoffTable, m_shaperCanvas, m_shaperCache), &m_capture, &m_random) {}
