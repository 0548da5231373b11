// qvavserver: the reference audio/video server as a program for the local demo.
//   qvavserver [--address 127.0.0.1] [--port 0] [--udp-ports 0,0] [--password N] [--udp-silent]
// Port 0 takes any free port; the ports in use are printed on start. --udp-silent
// leaves UDP unanswered, so clients fall back to the relay. Runs until interrupted.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "testing/servers/media/AVServer.h"

namespace {

// Written only by OnSignal and polled by main's wait loop; volatile sig_atomic_t is the one type a
// handler may set that the loop is sure to see.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

// Accepts only a decimal string that strtol consumes completely and that lies in 0..65535: "80x"
// stops with end on 'x' and fails, "-1" fails the range check, "65536" fails the upper bound.
bool ParsePort(const char* text, WORD& port)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!end || *end || value < 0 || value > 65535)
        return false;
    port = static_cast<WORD>(value);
    return true;
}

// Returns exit status 2, and every caller returns it straight from main.
int Usage()
{
    std::fprintf(stderr,
                 "usage: qvavserver [--address A] [--port N] [--udp-ports N,N,...] [--password N] [--udp-silent]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    ST_AV_SERVER_OPTIONS options;
    bool udpSilent = false;
    // Every flag except --udp-silent takes the following argument as its value, consumed with ++i,
    // so a flag given last with no value ends in Usage.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--udp-silent") {
            udpSilent = true;
            continue;
        }
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        if (arg == "--address") {
            options.strAddress = value;
        } else if (arg == "--port") {
            if (!ParsePort(value, options.wPort))
                return Usage();
        } else if (arg == "--udp-ports") {
            // The default pair of entries is cleared so that the list replaces it. Example:
            // "5000,5002" yields item "5000", then start moves past the comma, then "5002", where
            // find returns npos and the loop breaks.
            options.udpPorts.clear();
            std::string list = value;
            size_t start = 0;
            while (start <= list.size()) {
                size_t comma = list.find(',', start);
                std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                WORD port;
                if (!ParsePort(item.c_str(), port))
                    return Usage();
                options.udpPorts.push_back(port);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            // Between 1 and 64 UDP sockets are allowed, one per listed port.
            if (options.udpPorts.empty() || options.udpPorts.size() > 64)
                return Usage();
        } else if (arg == "--password") {
            options.bCheckPassword = true;
            // strtoul gets no end pointer here, so unlike the ports this value is not checked for
            // trailing text.
            options.dwPassword = static_cast<DWORD>(std::strtoul(value, nullptr, 10));
        } else {
            return Usage();
        }
    }

    CAVServer server;
    // This is set before Start, so UDP stays unanswered from the first datagram on.
    server.SetUdpSilent(udpSilent);
    if (!server.Start(options)) {
        // Reports the requested port, which is 0 when any free port was asked for.
        std::fprintf(stderr, "qvavserver: cannot listen on %s port %u\n", options.strAddress.c_str(), options.wPort);
        return 1;
    }
    // Prints the ports actually bound, which replace any 0 from the options. The flush lets a
    // process reading stdout through a pipe see the line at once.
    std::printf("qvavserver listening on %s port %u udp", options.strAddress.c_str(), server.Port());
    for (WORD port : server.UdpPorts())
        std::printf(" %u", port);
    std::printf("\n");
    std::fflush(stdout);

    // Handlers are installed only once the server runs. The loop then checks the flag every 200
    // ms, so Stop follows an interrupt within about that time.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop)
        usleep(200000);
    server.Stop();
    return 0;
}
