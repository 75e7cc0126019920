// The two upward channels every layer may use: messages the user must see (message boxes) and
// debug traces. The Windows shell installs sinks that show a message box and call
// OutputDebugString; tests install recorders. Neither may be used on the audio thread.
#pragma once

#include <string>

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageResult { Ok, Cancel, Yes, No };

struct UserMessage {
    std::wstring text;
    std::wstring caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    void* owner = nullptr;  // owner window handle, or none
    // With no owner, a plain box leaves the main window usable, so a file operation could be
    // started again from inside its own message. A task-modal box disables the thread's
    // windows until it is answered.
    bool taskModal = false;
};

class UserMessageSink {
public:
    virtual ~UserMessageSink() = default;
    virtual MessageResult Show(const UserMessage& message) = 0;
};

class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void Write(const std::string& line) = 0;
};

// Shows a message through the installed sink. With no sink installed the message goes to the
// trace and the answer is the first button (Ok or Yes).
MessageResult ShowUserMessage(const std::wstring& text, const std::wstring& caption,
                              MessageIcon icon = MessageIcon::None,
                              MessageButtons buttons = MessageButtons::Ok, void* owner = nullptr);

// Shows a message with every field as given (the form for task-modal messages).
MessageResult ShowUserMessage(const UserMessage& message);

// printf-style debug trace; silent unless a sink is installed.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs a sink (nullptr removes it) and returns the previous one. GUI thread / start-up only.
UserMessageSink* SetUserMessageSink(UserMessageSink* sink);
TraceSink* SetTraceSink(TraceSink* sink);

// Installs a sink for the lifetime of a scope; tests use it with a recorder.
template <class Sink, class Base, Base* (*Set)(Base*)>
class ScopedSink {
public:
    explicit ScopedSink(Sink& sink) : previous_(Set(&sink)) {}
    ~ScopedSink() { Set(previous_); }
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;
private:
    Base* previous_;
};

std::string NarrowForTrace(const std::wstring& text);  // UTF-8
