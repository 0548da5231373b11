#pragma once
// The named event the room-switch program waits for: a file "event-<name>" in the user's
// runtime folder that exists while the object holds it. The name comes from the command
// line, so only its safe base name is used.

#include <string>

class CNamedEvent {
public:
    CNamedEvent() = default;
    ~CNamedEvent();
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    // Where the event of that name lives; what a waiting program checks for.
    static std::string PathFor(const std::string& name);
    static bool Exists(const std::string& name);

    bool Create(const std::string& name);
    // Removes the file.
    void Close();
    bool IsOpen() const { return !m_path.empty(); }

private:
    std::string m_path;
};
