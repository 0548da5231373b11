// Screen-server messages as the session and the server read them: every byte string must
// parse or be refused without reading outside it, and what parses must come out again
// the same from the writers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "outside/screen/RemoteControlProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RcMessage m;
    if (!ParseRcMessage(data, size, m))
        return 0;
    std::vector<std::uint8_t> again;
    switch (m.type) {
    case kRcLogin: again = RcLogin(m.user, m.password); break;
    case kRcResume: again = RcResume(m.user, m.password, m.secret); break;
    case kRcSession: again = RcSession(m.secret, m.resumed); break;
    case kRcView: again = RcView(m.user, m.password); break;
    case kRcScreen: again = RcScreen(m.recordId, m.record, m.recordLength); break;
    case kRcScreenFrom: again = RcScreenFrom(m.user, m.recordId, m.record, m.recordLength); break;
    case kRcInput: again = RcInput(m.message, m.wParam, m.lParam); break;
    case kRcInputFrom: again = RcInputFrom(m.user, m.message, m.wParam, m.lParam); break;
    case kRcSenderGone: again = RcSenderGone(m.user); break;
    case kRcViewEnded: again = RcViewEnded(m.user); break;
    case kRcViewerGone: again = RcViewerGone(m.user); break;
    case kRcAllowInput: again = RcAllowInput(m.user, m.allow); break;
    case kRcRightEnded: again = RcRightEnded(m.user); break;
    case kRcAllowTaken: again = RcAllowTaken(m.user, m.allow); break;
    case kRcPublish: again = RcPublish(m.password); break;
    case kRcLoginAnswer:
    case kRcPublishAnswer:
    case kRcViewAnswer: again = RcAnswer(static_cast<RcMessageType>(m.type), m.result); break;
    case kRcUnpublish:
    case kRcUnview:
    case kRcLogout:
    case kRcKeyRequest: again = RcBare(static_cast<RcMessageType>(m.type)); break;
    default: __builtin_trap();  // a type the reader takes must have a writer here
    }
    if (again.size() != size || !std::equal(again.begin(), again.end(), data))
        __builtin_trap();
    return 0;
}
