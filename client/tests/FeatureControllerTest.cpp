// The chat, device and file features on the room's relay table, without servers: bodies
// are read into their records and written back byte for byte, a chat text that cannot be
// shown turns into the chat-error line, camera commands go to the own device dialog or to
// the camera's owner, and the own devices reach the window before the room.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <QWidget>

#include "client/main/ChatController.h"
#include "client/main/DeviceController.h"
#include "client/main/FileSendController.h"
#include "client/panels/DlgChat.h"
#include "client/panels/DlgDevice.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/tests/DeviceTestSupport.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/RoomTestSupport.h"
#include "common/LangText.h"
#include "platform/Clock.h"

using namespace roomtest;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::InSequence;

namespace {

// The id each fixture below enrols as the member ann.
constexpr WORD kAnn = 16;
constexpr WORD kStranger = 30;  // not in the room

// Copies length bytes from data into a vector, so a mock's argument can be compared after the call
// has returned; data must hold at least length bytes.
std::vector<BYTE> Bytes(const void* data, WORD length)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(bytes, bytes + length);
}

// ---------------------------------------------------------------- records

struct ChatCase {
    // Also becomes the test's suffix through the naming lambda of INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // Four colour bytes, then text as low-byte-first UTF-16 units, as the table's bytes show.
    std::vector<BYTE> body;
    // In the table only bodies that run past the four colour bytes are readable.
    bool readable;
    std::u16string text;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const ChatCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChatTextBody : public ::testing::TestWithParam<ChatCase> {};

TEST_P(ChatTextBody, ReadsTheTextUpToItsNulOrTheBodysEnd)
{
    const ChatCase& c = GetParam();
    // An empty body is passed as a null pointer with length 0, so the decoder is also checked on
    // null input.
    const ChatText chat =
        DecodeChatText(kOwnId, kAnn, c.body.empty() ? nullptr : c.body.data(), static_cast<WORD>(c.body.size()));
    EXPECT_EQ(chat.target, kOwnId);
    EXPECT_EQ(chat.sender, kAnn);
    EXPECT_EQ(chat.readable, c.readable);
    EXPECT_EQ(chat.text, c.text);
}

// Worked cases: UpToTheNul reads 'h',0 and 'i',0 as u"hi", and the 0,0 unit ends the text before
// 'x'. OddLastByteLeftOut gives only u"o", since the lone 'k' makes no full unit. OneByteMore is
// readable yet empty for the same reason.
INSTANTIATE_TEST_SUITE_P(
    Table, ChatTextBody,
    ::testing::Values(ChatCase{"Empty", {}, false, u""}, ChatCase{"ColourOnly", {1, 2, 3, 0}, false, u""},
                      ChatCase{"OneByteMore", {1, 2, 3, 0, 'a'}, true, u""},
                      ChatCase{"UpToTheNul", {0, 0, 0, 0, 'h', 0, 'i', 0, 0, 0, 'x', 0}, true, u"hi"},
                      ChatCase{"NoNulReadsToTheEnd", {0, 0, 0, 0, 'o', 0, 'k', 0}, true, u"ok"},
                      ChatCase{"OddLastByteLeftOut", {0, 0, 0, 0, 'o', 0, 'k'}, true, u"o"}),
    [](const ::testing::TestParamInfo<ChatCase>& info) { return std::string(info.param.name); });

TEST(ChatTextRecord, WrittenBodyReadsBackWithItsColourAndText)
{
    const std::u16string text = u"大家好, 𝄞 and all";
    const std::vector<BYTE> body = EncodeChatText(0x00123456, text);
    // Four colour bytes plus two bytes per UTF-16 unit and a two-byte terminator. The clef counts
    // as two units in text.size(), so a surrogate pair must round-trip.
    ASSERT_EQ(body.size(), 4 + (text.size() + 1) * 2);
    // The colour is stored low byte first: 0x00123456 begins with 0x56.
    EXPECT_EQ(body[0], 0x56);
    EXPECT_EQ(body[body.size() - 2], 0);
    EXPECT_EQ(body.back(), 0);
    const ChatText chat = DecodeChatText(0, kAnn, body.data(), static_cast<WORD>(body.size()));
    EXPECT_EQ(chat.colour, 0x00123456u);
    EXPECT_EQ(chat.text, text);
    // The high byte of a received colour is not a colour.
    std::vector<BYTE> tinted = body;
    // Byte 3 is the colour's top byte. Setting it to 0xFF still decodes as 0x00123456.
    tinted[3] = 0xFF;
    EXPECT_EQ(DecodeChatText(0, kAnn, tinted.data(), static_cast<WORD>(tinted.size())).colour, 0x00123456u);
    // More than one relayed message holds is not sent at all.
    EXPECT_TRUE(EncodeChatText(0, std::u16string(TRANSMIT_DATA_MAX / 2, u'x')).empty());
}

TEST(FileRelayRecords, OffersAndRepliesReadBackAsWritten)
{
    // Thirty-six characters, the length of a textual GUID.
    const std::string id = "0123456789abcdef0123456789abcdef0123";
    // Both fields are too long: the id has -longer appended and the name is 300 bytes. The
    // read-back shows the id cut to its 36 characters and the name to 255, since the name's length
    // sits in one byte.
    const std::vector<BYTE> offer = EncodeFileOffer(FileOfferForm::Offer, id + "-longer", 5000, std::string(300, 'n'));
    ASSERT_EQ(offer.size(), 44u + 255u) << "the name is cut to 255 bytes";
    EXPECT_EQ(offer[kFileOfferNameLengthAt], 255);
    EXPECT_EQ(offer[kTransferIdSize], 0) << "the id keeps its terminator";
    EXPECT_EQ(offer.back(), 0);
    FileOffer read;
    ASSERT_TRUE(DecodeFileOffer(kAnn, offer.data(), static_cast<WORD>(offer.size()), &read));
    EXPECT_EQ(read.sender, kAnn);
    EXPECT_EQ(read.form, FileOfferForm::Offer);
    EXPECT_EQ(read.transferId, id);
    EXPECT_EQ(read.size, 5000u);
    EXPECT_EQ(read.name, std::string(255, 'n'));

    // A withdrawal carries only its form and id, so its name argument is dropped and reads back
    // empty.
    const std::vector<BYTE> withdrawn = EncodeFileOffer(FileOfferForm::Withdrawn, id, 5000, "ignored");
    ASSERT_EQ(withdrawn.size(), static_cast<std::size_t>(kFileNoticeSize));
    ASSERT_TRUE(DecodeFileOffer(kAnn, withdrawn.data(), static_cast<WORD>(withdrawn.size()), &read));
    EXPECT_EQ(read.form, FileOfferForm::Withdrawn);
    EXPECT_EQ(read.transferId, id);
    EXPECT_TRUE(read.name.empty());
    std::vector<BYTE> unknown = withdrawn;
    // Byte 0 holds the form; 3 is not one of the forms, so decoding fails.
    unknown[0] = 3;
    EXPECT_FALSE(DecodeFileOffer(kAnn, unknown.data(), static_cast<WORD>(unknown.size()), &read));

    const std::vector<BYTE> reply = EncodeFileReply(FileAnswer::Stopped, id);
    ASSERT_EQ(reply.size(), static_cast<std::size_t>(kFileNoticeSize));
    FileReply answer;
    ASSERT_TRUE(DecodeFileReply(kAnn, reply.data(), static_cast<WORD>(reply.size()), &answer));
    EXPECT_EQ(answer.answer, FileAnswer::Stopped);
    EXPECT_EQ(answer.transferId, id);
}

// ---------------------------------------------------------------- controllers

class NoticeHost : public IChatHost {
public:
    // Both lists keep the controller's texts in call order.
    void WriteMarquee(const std::string& text) override { written.push_back(text); }
    void ShowMarquee(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> written, shown;
};

// The room of RoomTest with "ann" in it, the chat panel and its controller on its table.
class ChatController : public RoomTest {
protected:
    // Ann is enrolled and the own id is mocked before AttachPanel; then every room member is
    // handed to the controller, so ann counts as a sender whose text is shown.
    ChatController()
    {
        Member(kAnn, "ann");
        // Any GetMyUserInfo call reports kOwnId as this client's id.
        ON_CALL(command, GetMyUserInfo(_)).WillByDefault([](ST_USER_INFO* own) { own->wUserID = kOwnId; });
        controller.AttachPanel(&panel, command, &table, nullptr);
        for (const ST_USER_INFO& user : room.Members().All())
            controller.AddMember(user);
    }

    // Passes the body through the room's relay table as if sender had sent it, and returns Relay's
    // result.
    bool Chat(WORD sender, const std::vector<BYTE>& body) { return Relay(sender, TD_CHAT_TEXT, body); }
    // Returns an empty string while the history is empty, so find() on it simply fails.
    std::string LastLine() const { return panel.HistoryLines().empty() ? "" : panel.HistoryLines().back(); }

    logintest::ProgramDir dir;  // the language texts, and the application before any widget
    NoticeHost host;
    QWidget window;
    CDlgChat panel{nullptr};
    // Declared after host, window and panel, and members are built in declaration order, so all
    // three exist when the controller takes them.
    CChatController controller{host, window, room.Relay()};
};

TEST_F(ChatController, TextsThatCannotBeShownBecomeTheChatErrorLine)
{
    const std::string error = LoadLangString("IDS_CHATMSGERR");
    ASSERT_FALSE(error.empty());
    ASSERT_TRUE(Chat(kAnn, EncodeChatText(0, u"hello room")));
    EXPECT_NE(LastLine().find("hello room"), std::string::npos) << LastLine();
    EXPECT_NE(LastLine().find("ann"), std::string::npos) << LastLine();

    // The first case holds valid text, so its failure comes from the sender alone. The other two
    // are a body of only the colour bytes and no body at all.
    const struct {
        const char* why;
        WORD sender;
        std::vector<BYTE> body;
    } broken[] = {{"a member not in the room", kStranger, EncodeChatText(0, u"from nowhere")},
                  {"a body of four bytes", kAnn, {0, 0, 0, 0}},
                  {"no body", kAnn, {}}};
    for (const auto& c : broken) {
        // Counting lines before each relay proves each failure adds exactly one line, not none or
        // two.
        const std::size_t before = panel.HistoryLines().size();
        Chat(c.sender, c.body);
        ASSERT_EQ(panel.HistoryLines().size(), before + 1) << c.why;
        EXPECT_NE(LastLine().find(error), std::string::npos) << c.why << ": " << LastLine();
        EXPECT_EQ(LastLine().find("from nowhere"), std::string::npos) << c.why;
    }

    // Once he has left, his text is not shown either.
    controller.RemoveMember(kAnn);
    Chat(kAnn, EncodeChatText(0, u"still here?"));
    EXPECT_NE(LastLine().find(error), std::string::npos) << LastLine();
}

TEST_F(ChatController, SentTextGoesOutAsOneChatBody)
{
    std::vector<BYTE> sent;
    // Target 0 is the whole room. The captured body is compared with an encoding made apart from
    // the panel.
    EXPECT_CALL(command, SendUserData(0, TD_CHAT_TEXT, _, _)).WillOnce([&](WORD, WORD, const void* data, WORD length) {
        sent = Bytes(data, length);
        return 1;
    });
    ASSERT_TRUE(panel.SendChat("hi"));
    EXPECT_EQ(sent, EncodeChatText(CDlgChat::kInitialColour, u"hi")) << "blue until the user picks another colour";
}

TEST_F(ChatController, TheRoomsNoticeRecordIsShownAndItsEndClearsIt)
{
    // The first byte is the text's length, 5 for hello, followed by the text and a 0; the one-byte
    // record of length 0 then shows an empty text.
    const BYTE notice[] = {5, 'h', 'e', 'l', 'l', 'o', 0};
    controller.OnMarqueeRecord(sizeof(notice), notice);
    const BYTE end[] = {0};
    controller.OnMarqueeRecord(1, end);
    const BYTE tooLong[300] = {255};
    // This 300-byte record starts with length 255 and must not reach ShowMarquee: shown lists only
    // hello and the empty text.
    controller.OnMarqueeRecord(sizeof(tooLong), tooLong);
    EXPECT_THAT(host.shown, ElementsAre("hello", ""));
}

class DeviceHost : public IDeviceHost {
public:
    void ShowOwnDevices(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                        BYTE audioDevicesCount, BYTE audioDeviceIndex) override
    {
        // Each call is kept as its six values, so a test can compare whole calls in order.
        shown.push_back({hasVideo, hasAudio, videoDevicesCount, videoDeviceIndex, audioDevicesCount, audioDeviceIndex});
    }
    std::vector<std::vector<int>> shown;
};

class DeviceController : public RoomTest {
protected:
    DeviceController()
    {
        Member(kAnn, "ann");
        // Only the own id is set here; a test attaches a dialog when it needs one.
        controller.SetOwnUserId(kOwnId);
    }

    logintest::ProgramDir dir;
    DeviceHost host;
    logintest::TestClient conference;
    QWidget window;
    // Declared last, after the host, conference and window it is given.
    CDeviceController controller{host, command, conference, window, room.Relay()};
};

TEST_F(DeviceController, OwnCamerasAreSteeredHereOthersByTheirOwner)
{
    devicetest::FakeMedia media{2};
    qv::ManualClock clock{1000};
    CDlgDevice dialog{nullptr, &media, &clock};
    // The factory returns no PTZ control, so nothing outside the dialog is driven.
    dialog.Capture().SetPTZFactory([](int, int) { return std::unique_ptr<CPTZControl>(); });
    controller.AttachDialog(&dialog, nullptr);

    std::vector<std::vector<BYTE>> sent;
    EXPECT_CALL(command, SendUserData(kAnn, TD_CAMERA_CONTROL, _, _))
        .WillOnce([&](WORD, WORD, const void* data, WORD length) {
            sent.push_back(Bytes(data, length));
            return 1;
        });
    // A camera id is the owner's id plus the camera number. kOwnId + 1 is the own camera 1 and
    // goes to the dialog. kAnn + 3 is ann's camera 3 and goes out to ann as {3, 6}: the camera
    // number, then the command.
    controller.CameraControl(kOwnId + 1, 5);
    EXPECT_EQ(dialog.CameraCommands(), 1) << "the own camera 1";
    controller.CameraControl(kAnn + 3, 6);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<BYTE>{3, 6}));

    // The presenter's command for our camera reaches the dialog through the room; a member
    // whose video menu offers him no camera control moves nothing.
    EXPECT_FALSE(Relay(kAnn, TD_CAMERA_CONTROL, {1, 2}));
    EXPECT_EQ(dialog.CameraCommands(), 1);
    table.FindUser(kAnn)->bLeadingStatus = kPresenter;
    EXPECT_TRUE(Relay(kAnn, TD_CAMERA_CONTROL, {1, 2}));
    EXPECT_EQ(dialog.CameraCommands(), 2);
    EXPECT_FALSE(Relay(kAnn, TD_CAMERA_CONTROL, {1}));
    EXPECT_EQ(dialog.CameraCommands(), 2);
}

TEST_F(DeviceController, OwnDevicesReachTheWindowThenTheRoomOnlyWhenChanged)
{
    {
        InSequence order;
        // InSequence requires these two updates in this order, and no third call is expected, so
        // an unchanged input must send nothing.
        EXPECT_CALL(command, UpdateDevice(1, 1, 2, 0, 1, 0));
        EXPECT_CALL(command, UpdateDevice(3, 0, 2, 0, 1, 0));
    }
    controller.SetLocalDevices(1, 1, 2, 0, 1, 0);
    controller.SetLocalDevices(1, 255, 255, 255, 255, 255);  // nothing changed
    // A 255 keeps that field's earlier value, so this call yields 3, 0, 2, 0, 1, 0.
    controller.SetLocalDevices(3, 0, 255, 255, 255, 255);
    EXPECT_THAT(host.shown, ElementsAre(std::vector<int>{1, 1, 2, 0, 1, 0}, std::vector<int>{3, 0, 2, 0, 1, 0}));
}

class PanelHost : public IFileSendHost {
public:
    void ShowPanelCentred(QWidget* panel) override
    {
        // Shows the panel as well as counting it, so the hide at the end of a test has something
        // to undo.
        panel->show();
        ++shown;
    }
    int shown = 0;
};

class FileSendController : public RoomTest {
protected:
    FileSendController()
    {
        Member(kAnn, "ann");
        controller.AttachPanel(&panel);
    }

    logintest::ProgramDir dir;
    PanelHost host;
    CDlgFileTransfer panel{nullptr};
    CFileSendController controller{host, command, room.Relay(), room.Members()};
};

TEST_F(FileSendController, ThePanelSendsThroughItAndSeesWhatArrives)
{
    const std::string id = "0123456789abcdef0123456789abcdef0123";
    // After AttachPanel the panel sends through the controller itself.
    ASSERT_EQ(panel.FileSend(), &controller);
    std::vector<std::vector<BYTE>> sent;
    // Times(2): the offer and the reply both go to ann.
    EXPECT_CALL(command, SendUserData(kAnn, _, _, _))
        .Times(2)
        .WillRepeatedly([&](WORD, WORD, const void* data, WORD length) {
            sent.push_back(Bytes(data, length));
            return 1;
        });
    // Form 0 encodes as FileOfferForm::Offer and answer 1 as FileAnswer::Accepted, as the expected
    // bodies below show.
    panel.FileSend()->SendFileOffer(kAnn, id.c_str(), "/home/me/report.pdf", 5000, 0);
    panel.FileSend()->SendFileReply(kAnn, id.c_str(), 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], EncodeFileOffer(FileOfferForm::Offer, id, 5000, "/home/me/report.pdf"));
    EXPECT_EQ(sent[1], EncodeFileReply(FileAnswer::Accepted, id));

    // The member's own bodies back: the offer shows the panel with the file's name only.
    EXPECT_TRUE(Relay(kAnn, TD_FILE_OFFER, sent[0]));
    EXPECT_TRUE(Relay(kAnn, TD_FILE_REPLY, sent[1]));
    // Each of the two relays shows the panel.
    EXPECT_EQ(host.shown, 2);
    ASSERT_EQ(panel.ReceiveRows(), 1);
    EXPECT_EQ(panel.ReceiveList()->topLevelItem(0)->text(0).toStdString(), "report.pdf");
    EXPECT_EQ(panel.ReceiveList()->topLevelItem(0)->text(1).toStdString(), "ann");
    EXPECT_EQ(std::string(panel.ReceiveRecord(0).szFileID), id);
    EXPECT_EQ(panel.ReceiveRecord(0).wUserID, kAnn);
    // The acceptance matched none of this member's offers.
    EXPECT_EQ(panel.SendRows(), 0);
    // Ann leaving turns her received offer into a withdrawn row.
    controller.OnMemberLeft(kAnn);
    EXPECT_EQ(panel.ReceiveRecord(0).bState, CDlgFileTransfer::kRecvWithdrawn);
    panel.hide();
}

// A reply is taken only for an offer this member made to its sender: an answer to no
// offer, to another member's offer, from a member who has since left or who came after
// an offer to everyone brings up no panel.
TEST_F(FileSendController, AReplyToNoOfferOfOursShowsNoPanel)
{
    constexpr WORD kBob = 20;
    Member(kBob, "bob");
    const std::string id = "0123456789abcdef0123456789abcdef0123";
    // Every send succeeds, without fixing how many sends are made.
    ON_CALL(command, SendUserData(_, _, _, _)).WillByDefault(::testing::Return(1));
    const std::vector<BYTE> accepted = EncodeFileReply(FileAnswer::Accepted, id);
    // No offer exists yet, so none of the three answers can match.
    for (FileAnswer answer : {FileAnswer::Refused, FileAnswer::Accepted, FileAnswer::Stopped})
        Relay(kAnn, TD_FILE_REPLY, EncodeFileReply(answer, id));
    EXPECT_EQ(host.shown, 0) << "no offer made";

    panel.FileSend()->SendFileOffer(kBob, id.c_str(), "/home/me/report.pdf", 5000, 0);
    Relay(kAnn, TD_FILE_REPLY, accepted);
    // The right sender, but under an id he was never offered.
    Relay(kBob, TD_FILE_REPLY, EncodeFileReply(FileAnswer::Accepted, "another id"));
    EXPECT_EQ(host.shown, 0) << "the offer went to bob, under its own id";
    Relay(kBob, TD_FILE_REPLY, accepted);
    EXPECT_EQ(host.shown, 1);

    controller.OnMemberLeft(kBob);
    Relay(kBob, TD_FILE_REPLY, accepted);
    EXPECT_EQ(host.shown, 1) << "bob left; the id he comes back under is another member's";

    // An offer to everyone went to each member here: ann may answer it, a newcomer not.
    const std::string toAll = "fedcba9876543210fedcba9876543210fedc";
    // Target 0 offers the file to each member present at this moment.
    panel.FileSend()->SendFileOffer(0, toAll.c_str(), "/home/me/all.pdf", 10, 0);
    constexpr WORD kNewcomer = 24;
    Member(kNewcomer, "dan");
    // Dan joined after the offer to everyone, so his acceptance must not count.
    Relay(kNewcomer, TD_FILE_REPLY, EncodeFileReply(FileAnswer::Accepted, toAll));
    EXPECT_EQ(host.shown, 1);
    Relay(kAnn, TD_FILE_REPLY, EncodeFileReply(FileAnswer::Accepted, toAll));
    EXPECT_EQ(host.shown, 2);
    panel.hide();
}

}  // namespace
