// qvscreenserver [port [password]]: the reference screen server for the local demo (port
// 0: any free one; password 0: any screen password). It also serves the remote-assistance
// port, port + 2.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/Clock.h"
#include "testing/servers/screen/ScreenServer.h"

namespace {
volatile std::sig_atomic_t g_quit = 0;
void OnSignal(int)
{
    g_quit = 1;
}
}  // namespace

int main(int argc, char** argv)
{
    const int port = argc > 1 ? std::atoi(argv[1]) : 8873;
    const DWORD password = argc > 2 ? static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)) : 0;
    CScreenServer broadcast(password), assistance(password);
    if (port < 0 || port > 65533 || !CScreenServer::StartPair(broadcast, assistance, static_cast<WORD>(port))) {
        std::fprintf(stderr, "qvscreenserver: cannot listen on port %d and the one two above\n", port);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("qvscreenserver listening on 127.0.0.1:%u (remote assistance on %u)\n", broadcast.Port(),
                assistance.Port());
    std::fflush(stdout);
    while (!g_quit)
        qv::SleepMs(200);
    assistance.Stop();
    broadcast.Stop();
    return 0;
}
