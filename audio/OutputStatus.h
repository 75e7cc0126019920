// What the user is told about the sound, apart from any window: the one-line status the main
// window shows (what plays, or why nothing does), the one message when the chosen device cannot
// open and another plays in its place, the settings that other device plays with, and the hold
// that keeps the output paths' own messages back while a start is still being decided.
//
// Threads: GUI thread only.
#pragma once

#include "audio/OutputSettings.h"
#include "model/Diagnostics.h"

#include <string>
#include <vector>

// "DirectSound", "ASIO", "WASAPI" or "WASAPI exclusive".
std::wstring OutputPathName(OutputMode mode, bool exclusive);
// "<path>: <device>", e.g. "DirectSound: Out: default"; a device without a name reads
// "(no device chosen)".
std::wstring OutputDeviceLabel(const OutputSettings& settings);

// Where the sound goes after a start, or why it goes nowhere.
struct OutputStatus {
    bool m_playing = false;
    std::wstring m_device;    // label of what plays, while m_playing
    std::wstring m_failed;    // label of the chosen device when it could not open; else empty
    std::wstring m_fallback;  // label of the device tried in its place; empty when none was
    std::wstring m_reason;    // why nothing plays when no device failed (output ended, stopped)
};

// The status line: "DirectSound: Out: default"; after a fallback "DirectSound: Out: default
// (in place of ASIO: X, which could not open)"; silent "No sound: <why>".
std::wstring OutputStatusText(const OutputStatus& status);

// The one message of a start whose chosen device could not open: that device, and what plays in
// its place or that nothing does. Empty when the chosen device opened.
std::wstring OutputFailureNotice(const OutputStatus& status);
constexpr const wchar_t* kOutputFailureCaption = L"Sorry";

// What a start returns: the status, and the failure notice for the caller to show once the user
// can see its window (empty: nothing to tell).
struct OutputStart {
    OutputStatus m_status;
    std::wstring m_notice;
};

// The settings the first DirectSound device plays with in place of `chosen`: the same block size
// and rate, DirectSound shared, the first device. False when there is no DirectSound device or
// `chosen` already is that device (it has just failed).
bool FallbackSettings(const OutputSettings& chosen, const std::vector<std::wstring>& directSoundDevices,
                      OutputSettings& fallback);

// The one message of an ASIO button whose driver could not be loaded: what was asked for and,
// when the driver said why, its words.
std::wstring AsioDriverNotOpenedText(const std::wstring& driver, const std::vector<std::wstring>& installed,
                                     const std::wstring& driverError);

// While it lives, messages are kept instead of shown (each answered with its first button), so
// that a start can first find out whether it failed. Release puts the previous sink back; the
// destructor does so too, dropping what it kept.
class HeldMessages : public UserMessageSink {
public:
    HeldMessages();
    ~HeldMessages() override;
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

    MessageResult Show(const UserMessage& message) override;
    // Puts the previous sink back and, with passOn, shows what was kept through it, in order.
    void Release(bool passOn);
    const std::vector<UserMessage>& Kept() const { return m_kept; }

private:
    UserMessageSink* m_previous = nullptr;
    bool m_installed = false;
    std::vector<UserMessage> m_kept;
};
