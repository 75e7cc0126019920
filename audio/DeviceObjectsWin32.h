// Small pieces every Windows output path uses on its device objects: releasing a COM object once
// and the PCM format structure the audio interfaces take.
#pragma once

#include "audio/OutputSettings.h"

#include <windows.h>
#include <mmreg.h>

// Releases the object, if any, and forgets it, so a second call does nothing.
template <class T>
void ReleaseCom(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

inline WAVEFORMATEX ToWaveFormat(const StreamFormat& format) {
    WAVEFORMATEX wave{};
    wave.wFormatTag = format.m_formatTag;
    wave.nChannels = format.m_channels;
    wave.nSamplesPerSec = format.m_samplesPerSec;
    wave.nAvgBytesPerSec = format.m_avgBytesPerSec;
    wave.nBlockAlign = format.m_blockAlign;
    wave.wBitsPerSample = format.m_bitsPerSample;
    wave.cbSize = format.m_extraBytes;
    return wave;
}
