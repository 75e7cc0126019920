#include "engine/Engine.h"

namespace {

PartialContext ContextOf(CutoffOffsetTable& table, const ShaperCanvasSize& canvas) {
    PartialContext context;
    context.m_cutoffTable = &table;
    context.m_shaperCanvas = &canvas;
    return context;  // the mixer adds its noise buffers
}

}  // namespace

Engine::Engine(NoiseGenerator::SystemSource systemRandom)
    : m_mixer(ContextOf(m_cutoffTable, m_shaperCanvas), &m_capture, systemRandom) {}
