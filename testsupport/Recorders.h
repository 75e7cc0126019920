// Test doubles for the two upward channels: they keep what was shown or traced.
#pragma once

#include "model/Diagnostics.h"

#include <mutex>
#include <string>
#include <vector>

// Show takes no lock, unlike Write in RecordingTrace, so this double suits messages raised and
// checked on one thread.
class RecordingMessages : public UserMessageSink {
public:
    MessageResult answer = MessageResult::Ok;  // what the "user" clicks
    std::vector<UserMessage> shown;
    MessageResult Show(const UserMessage& message) override {
        shown.push_back(message);
        return answer;
    }
};

class RecordingTrace : public TraceSink {
public:
    void Write(const std::string& line) override {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back(line);
    }
    // Hands out a copy made under the lock, so a caller can walk the lines while other threads go
    // on writing.
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return lines_;
    }
    bool Contains(const std::string& text) const {
        // The lock is taken inside lines() and not here: std::mutex is not recursive, so holding
        // it across this call would deadlock.
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

using ScopedMessages = ScopedSink<RecordingMessages, UserMessageSink, &SetUserMessageSink>;
using ScopedTrace = ScopedSink<RecordingTrace, TraceSink, &SetTraceSink>;
