// Windows sinks for the user-message and debug-trace channels.
#pragma once

#include "model/Diagnostics.h"

class MessageBoxSink : public UserMessageSink {
public:
    MessageResult Show(const UserMessage& message) override;
    static unsigned int StyleFor(const UserMessage& message);  // MB_* flags
};

class OutputDebugStringSink : public TraceSink {
public:
    void Write(const std::string& line) override;
};
