/*
 * Resolves stored settings into a start request and files each path under its mode.
 */
#include "audio/OutputBackend.h"

OutputRequest MakeOutputRequest(const OutputSettings& settings, void* owner) {
    OutputRequest request;
    request.m_owner = owner;
    // Only the address is kept: `settings` must outlive every use of the request.
    request.m_settings = &settings;
    request.m_blockFrames = settings.EffectiveBufferCount();
    request.m_sampleRate = settings.RequestedSamplingRate();
    return request;
}

OutputBackendTable::OutputBackendTable(OutputBackend* directSound, OutputBackend* asio, OutputBackend* wasapi) {
    (*this)[OutputMode::DirectSound] = directSound;
    (*this)[OutputMode::Asio] = asio;
    (*this)[OutputMode::Wasapi] = wasapi;
}
