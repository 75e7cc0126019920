#include "model/Diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
std::atomic<UserMessageSink*> g_messages{nullptr};
std::atomic<TraceSink*> g_trace{nullptr};
}  // namespace

UserMessageSink* SetUserMessageSink(UserMessageSink* sink) { return g_messages.exchange(sink); }
TraceSink* SetTraceSink(TraceSink* sink) { return g_trace.exchange(sink); }

std::string NarrowForTrace(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        auto c = static_cast<unsigned long>(wc);
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // lone or paired surrogate halves: not worth decoding here
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

MessageResult ShowUserMessage(const std::wstring& text, const std::wstring& caption, MessageIcon icon,
                              MessageButtons buttons, void* owner) {
    if (UserMessageSink* sink = g_messages.load()) {
        return sink->Show(UserMessage{text, caption, icon, buttons, owner});
    }
    DebugTrace("[message] %s: %s\n", NarrowForTrace(caption).c_str(), NarrowForTrace(text).c_str());
    return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel ? MessageResult::Yes
                                                                                      : MessageResult::Ok;
}

void DebugTrace(const char* format, ...) {
    TraceSink* sink = g_trace.load();
    if (!sink) return;
    va_list args;
    va_start(args, format);
    va_list copy;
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
