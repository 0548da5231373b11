/*
 * Times a byte stream through a loopback TCP connection: a spawned cat writes the source into one
 * end while a thread reads the other end, counts the bytes and stores them when a target is named.
 * The listener binds port 0, so the system picks a free port, read back with getsockname. Returns
 * the bytes read, or 0 when the listener cannot be set up.
 */
#include "filetransfer/bench/LoopbackCopy.h"

#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qvbench {

std::size_t CatIntoLoopbackSocket(const std::string& source, const std::string& target)
{
    // An empty target means count only.
    const int file = target.empty() ? -1 : open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0 || listen(listener, 1) != 0) {
        close(listener);
        if (file >= 0)
            close(file);
        return 0;
    }
    const int writer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reader = connect(writer, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
                           ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)
                           : -1;
    // Closed once the single connection is accepted or has failed.
    close(listener);
    std::size_t total = 0;
    std::thread drain([&] {
        std::vector<char> buf(1 << 16);
        ssize_t n;
        while (reader >= 0 && (n = read(reader, buf.data(), buf.size())) > 0) {
            total += std::size_t(n);
            if (file >= 0 && write(file, buf.data(), std::size_t(n)) != n)
                break;
        }
    });
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // cat's standard output becomes the writer socket; the parent's descriptors stay as they are.
    posix_spawn_file_actions_adddup2(&actions, writer, STDOUT_FILENO);
    const char* argv[] = {"cat", source.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Closing the last writer end after cat exits lets the drain thread see end of stream.
    close(writer);
    // total is read only after the join, when the drain thread no longer writes it.
    drain.join();
    if (reader >= 0)
        close(reader);
    if (file >= 0)
        close(file);
    return total;
}

}  // namespace qvbench
