// qvwbserver [port [file servers]]: the reference whiteboard server for the local demo
// (port 0: any free one). The file servers are the list handed out for page transfers,
// "address:port:flag;..." (flag 1: for clients in the server's subnet), so the demo's
// documents go to the file server the demo runs.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/Clock.h"
#include "testing/servers/whiteboard/WBServer.h"

namespace {
volatile std::sig_atomic_t g_quit = 0;
void OnSignal(int)
{
    g_quit = 1;
}
}  // namespace

int main(int argc, char** argv)
{
    const int port = argc > 1 ? std::atoi(argv[1]) : 9100;
    CWBServer::Config config;
    if (argc > 2)
        config.fileServerList = argv[2];
    CWBServer server(config);
    if (port < 0 || port > 65535 || !server.Start(static_cast<WORD>(port))) {
        std::fprintf(stderr, "qvwbserver: cannot listen on port %d\n", port);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("qvwbserver listening on 127.0.0.1:%u, file servers %s\n", server.Port(),
                config.fileServerList.c_str());
    std::fflush(stdout);
    while (!g_quit)
        qv::SleepMs(200);
    server.Stop();
    return 0;
}
