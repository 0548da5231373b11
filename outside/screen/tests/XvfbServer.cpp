#include "outside/screen/tests/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace {

const char* const kProgram = "/usr/bin/Xvfb";

}  // namespace

XvfbServer::~XvfbServer()
{
    Stop();
}

bool XvfbServer::Available()
{
    return access(kProgram, X_OK) == 0;
}

bool XvfbServer::Start(const std::string& geometry, std::string& error)
{
    Stop();
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end goes to the server as fd 3 (dup2 clears close-on-exec).
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {kProgram, "-displayfd", "3",   "-screen", "0",
                                     geometry, "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, kProgram, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (rc != 0) {
        close(ready[0]);
        m_pid = -1;
        error = std::string("cannot start Xvfb: ") + std::strerror(rc);
        return false;
    }
    // The number followed by a newline; end of file means the server gave up.
    std::string number;
    char c = 0;
    for (;;) {
        pollfd p{ready[0], POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0)
            break;
        if (read(ready[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(ready[0]);
    if (number.empty() || c != '\n') {
        error = "Xvfb did not report a display";
        Stop();
        return false;
    }
    m_display = ":" + number;
    return true;
}

void XvfbServer::Stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    m_display.clear();
}
