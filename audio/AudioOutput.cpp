/*
 * Starts and stops sound output by driving the paths in the backend table. A start of the chosen
 * device and a start of the fallback both pass through StopOutput first, so a new run begins only
 * after each running path has reported its end. While an attempt may fail, its messages are held,
 * and its outcome is collected in an OutputStatus from which the closing notice is made.
 */
#include "audio/AudioOutput.h"

#include "model/Diagnostics.h"

#include <cwchar>

void ReportOutputCannotOpen(void* owner) {
    ShowUserMessage(L"Audio Device Cannot Open", L"Sorry", MessageIcon::None, MessageButtons::Ok, owner);
}

void ReportRateRefused(long requested, long actual, void* owner) {
    wchar_t text[160];
    std::swprintf(text, sizeof text / sizeof text[0],
                  L"SamplingRateを%ldHzに設定することができませんでした。\r\n%ldHzで動作します。", requested, actual);
    ShowUserMessage(text, L"AudioDeviceのErrorです", MessageIcon::None, MessageButtons::Ok, owner);
}

int AudioOutput::StartOutput(void* owner) {
    if (!StopOutput()) {
        DebugTrace("StartOutput: an audio thread of the previous run has not ended\n");
        ReportOutputCannotOpen(owner);
        return 0;
    }
    OutputBackend* backend = BackendFor(m_settings.m_mode);
    if (!backend) {
        ReportOutputCannotOpen(owner);
        return 0;
    }
    // The path shows its own failure message, so none is added here.
    return backend->Start(MakeOutputRequest(m_settings, owner)) ? 1 : 0;
}

OutputStart AudioOutput::StartOrFallBack(void* owner) {
    OutputStart start;
    OutputStatus& status = start.m_status;
    {
        // The inner block ends this hold before the fallback makes its own; Release(true) is
        // reached only when the start succeeded.
        HeldMessages held;
        if (StartOutput(owner) == 1) {
            held.Release(true);
            status.m_playing = true;
            status.m_device = OutputDeviceLabel(m_settings);
            return start;
        }
    }
    status.m_failed = OutputDeviceLabel(m_settings);
    OutputBackend* directSound = m_backends[OutputMode::DirectSound];
    // A failed path holds nothing; a late thread of an earlier run still blocks every start.
    if (directSound && StopOutput() && FallbackSettings(m_settings, directSound->ListDevices(), m_fallback)) {
        status.m_fallback = OutputDeviceLabel(m_fallback);
        HeldMessages held;
        // Started directly on the path, because StartOutput would build the request from
        // m_settings and try the failed device again.
        if (directSound->Start(MakeOutputRequest(m_fallback, owner))) {
            held.Release(true);
            status.m_playing = true;
            status.m_device = status.m_fallback;
        }
    }
    start.m_notice = OutputFailureNotice(status);
    return start;
}

bool AudioOutput::EndedBySelf() const {
    for (OutputMode mode : OutputBackendTable::kStopOrder)
        if (OutputBackend* backend = m_backends[mode]; backend && backend->EndedBySelf()) return true;
    return false;
}

bool AudioOutput::StopOutput() {
    bool ended = true;
    for (OutputMode mode : OutputBackendTable::kStopOrder) {
        OutputBackend* backend = m_backends[mode];
        // Stop stands left of && so that it is called even when an earlier path has already
        // answered false.
        if (backend && backend->IsRunning()) ended = backend->Stop() && ended;
    }
    if (!ended) return false;
    if (m_staging.IsHeld()) m_staging.Release();
    for (OutputMode mode : OutputBackendTable::kStopOrder) {
        if (OutputBackend* backend = m_backends[mode]) backend->ReleaseObjects();
    }
    return true;
}
