/*
 * Turns the outcome of an output start into the texts the user reads, and picks the settings for a
 * second attempt on DirectSound. The labels built from settings are what the status carries, and
 * both the status line and the failure notice are composed from that status alone. Separately, a
 * message sink collects messages during a start, then drops them or replays them through the sink
 * it displaced.
 */
#include "audio/OutputStatus.h"

#include <algorithm>

std::wstring OutputPathName(OutputMode mode, bool exclusive) {
    switch (mode) {
    case OutputMode::Asio: return L"ASIO";
    case OutputMode::Wasapi: return exclusive ? L"WASAPI exclusive" : L"WASAPI";
    default: return L"DirectSound";
    }
}

std::wstring OutputDeviceLabel(const OutputSettings& settings) {
    const OutputMode mode = OutputModeFromSetting(settings.m_mode);
    // The name is the settings file's: it may hold anything up to the line's end.
    std::wstring device = settings.m_output.substr(0, kMaxNameLength);
    if (device.empty()) device = L"(no device chosen)";
    return OutputPathName(mode, settings.m_exclMode != 0) + L": " + device;
}

std::wstring OutputStatusText(const OutputStatus& status) {
    // A failed label beside a playing device marks a fallback, so playing is tested first; the
    // reason is read only when neither applies.
    if (status.m_playing) {
        if (status.m_failed.empty()) return status.m_device;
        return status.m_device + L" (in place of " + status.m_failed + L", which could not open)";
    }
    if (!status.m_failed.empty()) {
        std::wstring text = L"No sound: " + status.m_failed + L" could not open";
        if (!status.m_fallback.empty()) text += L", nor could " + status.m_fallback;
        return text;
    }
    return L"No sound: " + (status.m_reason.empty() ? std::wstring(L"output is stopped") : status.m_reason);
}

std::wstring OutputFailureNotice(const OutputStatus& status) {
    if (status.m_failed.empty()) return std::wstring();
    std::wstring text = L"Audio Device Cannot Open\r\n\r\n" + status.m_failed + L"\r\n\r\n";
    if (status.m_playing) return text + L"Playing through " + status.m_device + L" instead.";
    if (!status.m_fallback.empty()) return text + status.m_fallback + L" could not open either: there is no sound.";
    return text + L"No other device can play: there is no sound.";
}

bool FallbackSettings(const OutputSettings& chosen, const std::vector<std::wstring>& directSoundDevices,
                      OutputSettings& fallback) {
    if (directSoundDevices.empty()) return false;
    const std::wstring& first = directSoundDevices.front();
    // Retrying the device that just failed would be pointless. With "A" first in the list, a
    // chosen DirectSound "A" returns false and leaves `fallback` untouched, while DirectSound "B"
    // or ASIO "A" goes on to "A".
    if (OutputModeFromSetting(chosen.m_mode) == OutputMode::DirectSound && chosen.m_output == first) return false;
    fallback = chosen;
    fallback.m_mode = static_cast<int>(OutputMode::DirectSound);
    fallback.m_output = first;
    fallback.m_exclMode = 0;
    return true;
}

std::wstring AsioDriverNotOpenedText(const std::wstring& driver, const std::vector<std::wstring>& installed,
                                     const std::wstring& driverError) {
    std::wstring text = L"ASIO Driver : Could not Open\r\n\r\n";
    if (installed.empty()) return text + L"No ASIO driver is installed.";
    if (driver.empty()) return text + L"No ASIO driver is chosen.";
    if (std::find(installed.begin(), installed.end(), driver) == installed.end())
        return text + L"\"" + driver + L"\" is not an installed ASIO driver.";
    text += L"The driver \"" + driver + L"\" could not be started.";
    if (!driverError.empty()) text += L"\r\nIt says: " + driverError;
    return text;
}

// Holds nest: each restores the sink it found, so they must be released in reverse order of
// creation.
HeldMessages::HeldMessages() : m_previous(SetUserMessageSink(this)), m_installed(true) {}

HeldMessages::~HeldMessages() { Release(false); }

MessageResult HeldMessages::Show(const UserMessage& message) {
    m_kept.push_back(message);
    // The caller continues on this answer at once; when the message is shown later, the user's own
    // answer is discarded.
    switch (message.buttons) {
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel: return MessageResult::Yes;
    default: return MessageResult::Ok;
    }
}

void HeldMessages::Release(bool passOn) {
    // Makes a second call harmless, including the destructor's after an explicit release.
    if (!m_installed) return;
    m_installed = false;
    // Must precede the replay: with this object still installed, each message would come back to
    // Show and grow `m_kept` while the loop walks it.
    SetUserMessageSink(m_previous);
    if (passOn)
        for (const UserMessage& message : m_kept) ShowUserMessage(message);
    m_kept.clear();
}
