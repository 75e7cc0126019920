/*
 * Routes user messages and trace lines to two exchangeable sinks held in atomic pointers.
 * ShowUserMessage falls back to DebugTrace when no message sink is set, and without a trace sink
 * the line is dropped. The sinks are not owned here, so each must outlive its registration.
 */
#include "model/Diagnostics.h"

#include "model/TextEncoding.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
std::atomic<UserMessageSink*> g_messages{nullptr};
std::atomic<TraceSink*> g_trace{nullptr};
}  // namespace

// Returns the previous sink, so a caller can put it back later.
UserMessageSink* SetUserMessageSink(UserMessageSink* sink) { return g_messages.exchange(sink); }
TraceSink* SetTraceSink(TraceSink* sink) { return g_trace.exchange(sink); }

std::string NarrowForTrace(const std::wstring& text) { return EncodeUtf8(text); }

MessageResult ShowUserMessage(const UserMessage& message) {
    // Loaded once, so the test and the call use the same sink even if another thread swaps it.
    if (UserMessageSink* sink = g_messages.load()) return sink->Show(message);
    DebugTrace("[message] %s: %s\n", NarrowForTrace(message.caption).c_str(), NarrowForTrace(message.text).c_str());
    // With nobody to ask, the affirmative answer is given.
    return message.buttons == MessageButtons::YesNo || message.buttons == MessageButtons::YesNoCancel
               ? MessageResult::Yes
               : MessageResult::Ok;
}

MessageResult ShowUserMessage(const std::wstring& text, const std::wstring& caption, MessageIcon icon,
                              MessageButtons buttons, void* owner) {
    return ShowUserMessage(UserMessage{text, caption, icon, buttons, owner});
}

void DebugTrace(const char* format, ...) {
    TraceSink* sink = g_trace.load();
    if (!sink) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring consumes an argument list, so it works on a copy and leaves the original for the
    // real formatting.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        sink->Write(std::string(buffer.data(), static_cast<size_t>(n)));
    }
    va_end(args);
}
