// The file server's request reader: a stream of client messages (u16-length chunks) fed
// into one session, with a file already stored so downloads and resumes run too.

#include <cstdint>

#include <arpa/inet.h>

#include "common/testing/FuzzInput.h"
#include "testing/servers/file/FileServer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CFileServer server;
    qvfile::FileId id{};
    id[0] = 1;
    server.PutFile(7, id, 1, 99, std::string(20000, 'x'));
    // Uploads come from a host of their own, so they may store and resume.
    CFileServer::Session fresh;
    fresh.peer = htonl(INADDR_LOOPBACK);
    CFileServer::Session session = fresh;
    std::size_t sent = 0;
    const CFileServer::Sink sink = [&sent](const std::vector<BYTE>& bytes) {
        sent += bytes.size();
        return bytes.size() <= std::size_t(qvfile::kMaxMessage);
    };
    qv::fuzz::FuzzInput input(data, size);
    while (!input.Empty()) {
        const std::vector<std::uint8_t> message = input.Chunk();
        if (!server.Handle(session, message.data(), message.size(), sink))
            session = fresh;
    }
    return 0;
}
