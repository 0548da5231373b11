// qvfileserver: the reference file server as a program, for the local demo.
//   qvfileserver <port> [<conference id> <file password> <file id GUID> <file>...]
// (port 0 = any free port). The files given are offered as indexes 1, 2, ... of that
// file id, so an upgrade download finds its installer and signature there.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/TraceLog.h"
#include "platform/Paths.h"
#include "testing/servers/file/FileServer.h"

namespace {
bool ToNumber(const char* text, unsigned long max, unsigned long& value)
{
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && value <= max;
}
}  // namespace

int main(int argc, char** argv)
{
    unsigned long port = 0, confId = 0, password = 0;
    if (argc < 2 || argc == 3 || argc == 4 || argc == 5 || !ToNumber(argv[1], 65535, port)) {
        std::fprintf(stderr, "usage: %s <port> [<conference id> <file password> <file id GUID> <file>...]\n", argv[0]);
        return 2;
    }
    g_TraceLog.SetOutput(TRACE_OUTPUT_CONSOLE);
    CFileServer server;
    if (argc > 5) {
        qvfile::FileId id{};
        if (!ToNumber(argv[2], 0xFFFFFFFFul, confId) || !ToNumber(argv[3], 0xFFFFFFFFul, password) ||
            !qvfile::FileIdFromGuidText(argv[4], id)) {
            std::fprintf(stderr, "bad conference id, password or GUID\n");
            return 2;
        }
        for (int i = 5; i < argc; ++i) {
            std::string bytes;
            if (!qv::ReadFileBytes(argv[i], bytes)) {
                std::fprintf(stderr, "cannot read %s\n", argv[i]);
                return 1;
            }
            server.PutFile(DWORD(confId), id, WORD(i - 4), DWORD(password), bytes);
        }
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (!server.Start(static_cast<WORD>(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%lu\n", port);
        return 1;
    }
    std::printf("qvfileserver listening on 127.0.0.1:%u\n", server.Port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}
