// The conference manager's synchronous exchanges against a server that answers with the
// input: connect and versions, then the update servers, the room list or the login (with
// the member list), then polling what else arrives. The server sends every chunk of the
// input as one frame, closes its sending side and reads whatever the client sends until
// the client hangs up; the client's frames are read in the same order whatever their
// timing, so each input plays the same way every time.

#include <sys/socket.h>

#include <thread>

#include "common/testing/FuzzInput.h"
#include "confmgr/fuzz/ConfFuzzSupport.h"
#include "platform/qtcpc/FramedConnection.h"
#include "platform/qtcpc/Listener.h"

namespace {

qtcpc::Listener& SharedListener()
{
    static qtcpc::Listener* listener = [] {
        auto* l = new qtcpc::Listener;
        if (!l->Listen("127.0.0.1", 0))
            __builtin_trap();
        return l;
    }();
    return *listener;
}

void Serve(qtcpc::Listener& listener, const std::vector<std::vector<std::uint8_t>>& frames)
{
    const int fd = listener.Accept(5000);
    if (fd < 0)
        return;
    qtcpc::FramedConnection connection(fd);
    for (const auto& frame : frames)
        if (!frame.empty() && connection.Send(frame.data(), static_cast<int>(frame.size())) < 0)
            break;
    ::shutdown(fd, SHUT_WR);
    std::vector<std::uint8_t> request(CONF_MESSAGE_MAX);
    while (connection.Recv(request.data(), static_cast<int>(request.size()), 5000) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput input(data, size);
    const int scenario = input.U8() % 4;
    const BYTE loginFlag = input.U8();
    std::vector<std::vector<std::uint8_t>> frames;
    while (!input.Empty() && frames.size() < 64)
        frames.push_back(input.Chunk());

    qtcpc::Listener& listener = SharedListener();
    std::thread server(Serve, std::ref(listener), std::cref(frames));
    {
        qv::ManualClock clock(5000);
        conffuzz::TouchingNotify notify;
        CConfManager manager;
        manager.SetClock(&clock);
        manager.SetLimits(5000, 5000, 5000);
        manager.SetNotify(&notify);
        manager.GetUserManager()->SetNotify(&notify);
        char serverVersion[12];
        ST_SERVER_ADDR* servers = nullptr;
        const int count = manager.ConnectServer("127.0.0.1", listener.Port(), "1.0.0.1", serverVersion, &servers);
        if (count >= 0)
            notify.TouchText(serverVersion);
        for (int i = 0; servers != nullptr && i < count; ++i)
            notify.TouchText(servers[i].szHost);
        if (manager.IsConnected()) {
            if (scenario == 1) {
                ST_UPDATE_SERVER_ADDR* entries = nullptr;
                const int n = manager.GetUpdateServerAddr(GUID{}, "1.0.0.1", &entries);
                for (int i = 0; entries != nullptr && i < n; ++i)
                    notify.TouchText(entries[i].szFileServerIP);
            } else if (scenario == 2) {
                ST_CONF_LIST_ITEM* list = nullptr;
                int total = 0;
                if (manager.GetConfList("alice", "900150983cd24fb0d6963f7d28e17f72", &list, &total) == 0)
                    for (int i = 0; list != nullptr && i < total; ++i)
                        notify.TouchText(list[i].szConfName);
            } else if (scenario == 3) {
                manager.LoginConf(1, "alice", "900150983cd24fb0d6963f7d28e17f72", loginFlag);
                notify.sum += manager.GetKickLeftTime();
            }
            for (int i = 0; i < 70 && manager.PollRecv() >= 0; ++i) {
            }
        }
        conffuzz::ReadBack(manager, notify);
        manager.CloseConf();
    }
    server.join();
    return 0;
}
