// Writes the seeds of the media session's fuzz target from the message writers: every
// request and answer one by one, and a whole session's exchange in one input.
// Usage: make_md_seeds <media/session/fuzz/corpus>

#include <string>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/session/MdMessage.h"

// Writes one seed per message, each a single chunk named after its entry, and a session seed that
// holds all chunks in list order, all under <dir>/md_message.
int main(int argc, char** argv)
{
    // Without exactly one directory argument it writes nothing and returns 2.
    if (argc != 2)
        return 2;
    const WORD ports[] = {8870, 8871, 8872};
    // At 12 bytes the packet is well under MD_MAX_RELAY_PAYLOAD, so Relay gives a whole message
    // instead of an empty one.
    const BYTE packet[] = {4, 0x04, 0x01, 0x01, 7, 0, 1, 2, 3, 4, 5, 6};
    const std::vector<std::pair<std::string, CMdMessage::Bytes>> messages = {
        {"magic", CMdMessage::ConnectMagic()},
        {"login", CMdMessage::Login(0x0104, 0x12345678)},
        {"login-answer", CMdMessage::LoginAnswer(0, ports, 3)},
        {"start-video", CMdMessage::StartRecvVideo(0x0108, 0xAABBCCDD)},
        {"stop-video", CMdMessage::StopRecvVideo(0x0108)},
        {"change-size", CMdMessage::ChangeVideoSize(0x0108, 180, 1)},
        {"change-size-notify", CMdMessage::ChangeVideoSizeNotify(0x0108, 240, 2)},
        {"pause", CMdMessage::PauseRecvVideo(0x0108, 1)},
        {"start-audio", CMdMessage::StartRecvAudio(0x0204, 7)},
        {"stop-audio", CMdMessage::StopRecvAudio(0x0204)},
        {"active", CMdMessage::Active()},
        {"active-answer", CMdMessage::Answer(RESPONSE_MD_ACTIVE, 0)},
        {"relay-on", CMdMessage::TcpRelay(1)},
        {"relay-packet", CMdMessage::Relay(packet, sizeof(packet))},
        {"answer-with-id", CMdMessage::AnswerWithID(RESPONSE_MD_START_RECV_VIDEO, 0, 0x0108)},
        {"media-stream", CMdMessage::MediaStreamNotify(0x0108, 1)},
    };
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "md_message";
    std::vector<std::uint8_t> session;
    // Each message goes into its own seed and is also appended to the shared session input, so the
    // fuzz target reads messages one after another too.
    for (const auto& [name, bytes] : messages) {
        std::vector<std::uint8_t> seed;
        qv::fuzz::PutChunk(seed, bytes);
        qv::fuzz::WriteSeed(dir, name, seed);
        qv::fuzz::PutChunk(session, bytes);
    }
    qv::fuzz::WriteSeed(dir, "session", session);
    return 0;
}
