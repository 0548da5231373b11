/*
 * An event exists as an empty file in the runtime folder and ends when that file is unlinked; the
 * path is kept only after a successful Create.
 */
#include "common/NamedEvent.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/TraceLog.h"
#include "platform/Paths.h"

CNamedEvent::~CNamedEvent()
{
    Close();
}

std::string CNamedEvent::PathFor(const std::string& name)
{
    return qv::GetRuntimeDir() + "event-" + qv::SafeBaseName(name);
}

bool CNamedEvent::Exists(const std::string& name)
{
    return qv::FileExists(PathFor(name));
}

bool CNamedEvent::Create(const std::string& name)
{
    // Calling Close first means a second Create removes the earlier event's file.
    Close();
    const std::string path = PathFor(name);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        WriteTrace("CNamedEvent::Create %s failed\n", path.c_str());
        return false;
    }
    close(fd);
    m_path = path;
    return true;
}

void CNamedEvent::Close()
{
    if (!m_path.empty()) {
        unlink(m_path.c_str());
        m_path.clear();
    }
}
