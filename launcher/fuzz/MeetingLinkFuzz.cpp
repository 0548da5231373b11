// A meeting link as a web page hands it over: whatever is accepted names a server and a
// room (and a port or none), starts with no '-', and splits back into exactly the client's four words.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/LinkRequest.h"
#include "launcher/QVLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string link(reinterpret_cast<const char*>(data), size);
    ST_LINK_REQUEST request;
    std::string why;
    if (!qvlink::ParseLink(link, request, why))
        return 0;
    const std::vector<std::string> words = qvload::SplitCommandLine(qvlink::ClientParam(request));
    const std::vector<std::string> expected = {qvlink::ServerText(request), request.userName, "-", request.roomId};
    if (words != expected)
        std::abort();
    for (const std::string* value : {&request.server, &request.userName, &request.roomId, &request.appId}) {
        if (!value->empty() && (*value)[0] == '-')
            std::abort();
    }
    return 0;
}
