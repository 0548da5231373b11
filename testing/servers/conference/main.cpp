// qvconfserver: the reference conference server as a program, for the local demo.
//   qvconfserver <port> <config.ini>     (port 0 = any free port)
// The run folder holds a demo configuration: servers/conference.ini.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/TraceLog.h"
#include "testing/servers/conference/ConfServer.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <port> <config.ini>\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const unsigned long port = std::strtoul(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || port > 65535) {
        std::fprintf(stderr, "bad port: %s\n", argv[1]);
        return 2;
    }
    ConfServerConfig config;
    std::string error;
    if (!ConfServerConfig::Load(argv[2], config, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    g_TraceLog.SetOutput(TRACE_OUTPUT_CONSOLE);

    // Block the stop signals before any thread starts, then wait for one here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    CConfServer server(config);
    server.SetKeepReceived(false);
    if (!server.Start(static_cast<std::uint16_t>(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%lu\n", port);
        return 1;
    }
    std::printf("qvconfserver listening on 127.0.0.1:%u\n", server.Port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}
