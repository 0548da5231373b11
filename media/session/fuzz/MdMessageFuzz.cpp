// The media session's message reader: every chunk of the input is one message as the
// transport delivered it. A message read as well-formed must give back its own bytes when
// written again from the fields read, and a relayed packet must lie inside the message.

#include <cstdlib>
#include <cstring>

#include "common/testing/FuzzInput.h"
#include "media/session/MdMessage.h"

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

// The body (after the 10-byte header) of what the writers make of msg, or empty when
// the id has no writer that takes every field back.
CMdMessage::Bytes Rewritten(const ST_MD_MESSAGE& msg)
{
    switch (msg.wCmdID) {
    case REQUEST_MD_LOGIN: return CMdMessage::Login(msg.wMediaID, msg.dwValue);
    case REQUEST_MD_START_RECV_VIDEO: return CMdMessage::StartRecvVideo(msg.wMediaID, msg.dwValue);
    case REQUEST_MD_START_RECV_AUDIO: return CMdMessage::StartRecvAudio(msg.wMediaID, msg.dwValue);
    case REQUEST_MD_STOP_RECV_VIDEO: return CMdMessage::StopRecvVideo(msg.wMediaID);
    case REQUEST_MD_STOP_RECV_AUDIO: return CMdMessage::StopRecvAudio(msg.wMediaID);
    case REQUEST_MD_CHANGE_VIDEO_SIZE: return CMdMessage::ChangeVideoSize(msg.wMediaID, msg.wOldHeight, msg.wSizeType);
    case REQUEST_MD_PAUSE_RECV_VIDEO: return CMdMessage::PauseRecvVideo(msg.wMediaID, msg.bFlag);
    case REQUEST_MD_TCP_RELAY: return CMdMessage::TcpRelay(msg.bFlag);
    case REQUEST_MD_ACTIVE: return CMdMessage::Active();
    case NOTIFY_MD_CHANGE_VIDEO_SIZE:
        return CMdMessage::ChangeVideoSizeNotify(msg.wMediaID, msg.wOldHeight, msg.wSizeType);
    case NOTIFY_MD_MEDIA_STREAM: return CMdMessage::MediaStreamNotify(msg.wMediaID, msg.bFlag);
    case RESPONSE_MD_START_RECV_VIDEO:
    case RESPONSE_MD_START_SEND_VIDEO:
    case RESPONSE_MD_START_RECV_AUDIO: return CMdMessage::AnswerWithID(msg.wCmdID, msg.wResult, msg.wMediaID);
    case NOTIFY_MD_UDP_DATA: return CMdMessage::Relay(msg.pPayload, msg.nPayload);
    default: return {};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput input(data, size);
    while (!input.Empty()) {
        const auto bytes = input.Chunk();
        ST_MD_MESSAGE msg;
        const MdRead result = CMdMessage::Read(bytes.data(), static_cast<int>(bytes.size()), msg);
        if (result == MdRead::Magic)
            Expect(bytes == CMdMessage::ConnectMagic());
        if (result != MdRead::Ok)
            continue;
        Expect(msg.nPorts >= 0 && msg.nPorts <= MD_MAX_UDP_PORTS);
        if (msg.wCmdID == NOTIFY_MD_UDP_DATA) {
            Expect(msg.nPayload >= 0 && msg.nPayload <= MD_MAX_RELAY_PAYLOAD);
            Expect(msg.pPayload == bytes.data() + 10 && 10 + msg.nPayload == static_cast<int>(bytes.size()));
            if (msg.nPayload == 0)
                continue;
        } else {
            Expect(static_cast<int>(bytes.size()) == CMdMessage::ExpectedLength(msg.wCmdID));
        }
        if (msg.wCmdID == RESPONSE_MD_LOGIN) {
            const auto again = CMdMessage::LoginAnswer(msg.wResult, msg.wPorts, msg.nPorts);
            Expect(again.size() == bytes.size());
            Expect(std::memcmp(again.data() + 10, bytes.data() + 10, 2 * msg.nPorts) == 0);
            continue;
        }
        const auto again = Rewritten(msg);
        if (again.empty())
            continue;
        Expect(again.size() == bytes.size());
        // The media stream notice ends in four bytes nobody reads.
        const std::size_t read = msg.wCmdID == NOTIFY_MD_MEDIA_STREAM ? 3 : again.size() - 10;
        Expect(std::equal(again.begin() + 10, again.begin() + 10 + static_cast<long>(read), bytes.begin() + 10));
    }
    return 0;
}
