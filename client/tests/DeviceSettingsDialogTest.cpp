// The device settings dialog as a user and a peer see it. Local: the lists come from the
// engine's names and the cameras' tables, every control edits its field of the
// configuration, which Apply applies and saves; restore-defaults shows the defaults and
// saves nothing until Apply. Remote: the chair's dialog asks the member (TD_GET_PARAM),
// takes the answer from that member only and only while it waits, and Apply sends the
// edited record (TD_SET_PARAM) that the member applies; through the reference servers a
// record from a member who is not the chair is refused. Offscreen, in both languages,
// with screenshots.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSpinBox>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/devices/DeviceParamAnswer.h"
#include "client/panels/ClientSettings.h"
#include "client/panels/DlgDevice.h"
#include "client/tests/DeviceTestSupport.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/RoomTestSupport.h"
#include "client/tests/TextFit.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinComboBox.h"
#include "platform/IniFile.h"

using namespace devicetest;
using ::testing::_;
using ::testing::NiceMock;

namespace {

constexpr WORD kChair = 8;
constexpr WORD kMember = 40;
constexpr WORD kThird = 48;

// One message the dialog handed to the conference link: the user it went to, the message kind, and
// a copy of its body.
struct Sent {
    WORD target;
    WORD kind;
    std::vector<BYTE> body;
};

// The conference as one dialog sends through it: every relayed body kept in order.
class SentData : public NiceMock<roomtest::MockCommand> {
public:
    // NiceMock keeps calls without an expectation silent, so only the default action below
    // matters.
    SentData()
    {
        // Every SendUserData call is recorded, whatever its arguments, and reports success with 1.
        // The body is copied into the record so it can be inspected after the call has returned.
        ON_CALL(*this, SendUserData(_, _, _, _))
            .WillByDefault([this](WORD target, WORD kind, const void* data, WORD length) {
                const BYTE* bytes = static_cast<const BYTE*>(data);
                sent.push_back({target, kind, std::vector<BYTE>(bytes, bytes + length)});
                return 1;
            });
    }
    // Messages in the order they were sent; index 0 is the first request, index 1 the next.
    std::vector<Sent> sent;
};

// Bit-rate levels for the level lists, written before a dialog reads its ini.
struct LevelIni {
    // Writes six levels named from n times 128: n=1 gives "128K" and n=6 gives "768K". The level
    // list then shows six entries and the max-level list shows seven.
    LevelIni()
    {
        std::string text = "[VideoParam]\nLevelNum=6\n";
        for (int n = 1; n <= 6; ++n)
            text += "[VideoLevel-" + std::to_string(n) + "]\nLevelName=" + std::to_string(n * 128) + "K\n";
        // This must run before the dialogs are built, which the member order in Settings ensures.
        WriteIni(g_strProgramIni, text);
    }
};

// Each of these lookups returns null when the control is missing or is not of the asked class,
// because qobject_cast yields null in both cases.
CSkinComboBox* ListOf(CDlgDevice& dialog, int id)
{
    return qobject_cast<CSkinComboBox*>(GetDlgItem(&dialog, id));
}

QCheckBox* BoxOf(CDlgDevice& dialog, int id)
{
    return qobject_cast<QCheckBox*>(GetDlgItem(&dialog, id));
}

QSpinBox* SpinOf(CDlgDevice& dialog, int id)
{
    return qobject_cast<QSpinBox*>(GetDlgItem(&dialog, id));
}

QPushButton* ButtonOf(CDlgDevice& dialog, int id)
{
    return qobject_cast<QPushButton*>(GetDlgItem(&dialog, id));
}

// Item texts in index order, so two lists compare as equal only when their order also matches.
QStringList Items(QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The owner's name goes into some of the device names, so the chair's dialog can show whose lists
// it holds: "Bob ..." means the member's names, "Alice ..." the chair's own.
void GiveNames(FakeMedia& media, const char* who)
{
    media.names.audioCapture = {std::string(who) + " microphone", "USB headset"};
    media.names.audioPlay = {"Speakers", std::string(who) + " headphones"};
    // Each pair is a format id and its name. The id becomes the item data, so the item at index 1
    // carries 9 and the item at index 2 carries 6.
    media.names.audioFormats = {{2, "G.711"}, {9, "G.722"}, {6, "Speex"}};
    media.names.encoders = {"MPEG-4 VBR", "MPEG-4 CBR", "H.264 VBR", "H.264 CBR"};
    for (std::size_t i = 0; i < media.cameras.size(); ++i) {
        // The second input is numbered from the camera index plus one: camera 0 has "Composite 1"
        // and camera 1 has "Composite 2". That lets each check tell which camera's table is shown.
        media.Cam(static_cast<int>(i)).inputNames = {"Tuner", "Composite " + std::to_string(i + 1)};
        media.Cam(static_cast<int>(i)).sizes = {{176, 144}, {640, 480}, {1280, 720}};
    }
}

// A PTZ factory that creates no driver, so the member's capture opens no pan-tilt port.
std::unique_ptr<CPTZControl> NoDriver(int, int)
{
    return nullptr;
}

class Settings : public ::testing::TestWithParam<textfit::Language> {
protected:
    // The member and the chair each send through their own link, so the messages of one are never
    // mixed with those of the other.
    void SetUp() override
    {
        member.m_dwUserID = kMember;
        member.SetConfCommand(&memberLink);
        // The factory is set before StartAVCapture, while capture is still stopped.
        member.Capture().SetPTZFactory(NoDriver);
        chair.m_dwUserID = kChair;
        chair.SetConfCommand(&chairLink);
        GiveNames(memberMedia, "Bob");
        GiveNames(chairMedia, "Alice");
        BYTE audio = 0, mask = 0;
        // Only the member captures. Its two cameras give a mask with one bit each, so 0b11 is 3.
        member.StartAVCapture(&audio, &mask);
        ASSERT_EQ(mask, 3);
    }
    void TearDown() override
    {
        member.hide();
        chair.hide();
    }

    // The chair asks for the member's camera 1 and the member answers.
    void AskAndAnswer()
    {
        // The chair shows an id that is not its own, which makes the dialog remote. The camera
        // offset is dropped from the target: 41 is sent to user 40, as an empty TD_GET_PARAM.
        chair.ShowDeviceParam(kMember + 1);
        ASSERT_EQ(chairLink.sent.size(), 1u);
        EXPECT_EQ(chairLink.sent[0].target, kMember);
        EXPECT_EQ(chairLink.sent[0].kind, TD_GET_PARAM);
        EXPECT_TRUE(chairLink.sent[0].body.empty());
        // The member answers the chair's request. The whole TD_RESP_PARAM body is kept in answer,
        // so later tests can replay it changed, cut short or from another sender.
        member.OnHandleGetParam(kChair);
        ASSERT_EQ(memberLink.sent.size(), 1u);
        EXPECT_EQ(memberLink.sent[0].target, kChair);
        EXPECT_EQ(memberLink.sent[0].kind, TD_RESP_PARAM);
        ASSERT_EQ(memberLink.sent[0].body.size(), 2849u);
        answer = memberLink.sent[0].body;
    }

    // Pending events are processed first so the layout is settled before the texts are measured.
    // The screenshot name ends with the language's suffix.
    void ExpectFits(CDlgDevice& dialog, const QString& shot)
    {
        QCoreApplication::processEvents();
        const QStringList misfits = textfit::Misfits(&dialog);
        EXPECT_TRUE(misfits.isEmpty()) << shot.toStdString() << ":\n" << misfits.join('\n').toStdString();
        logintest::SaveShot(&dialog, shot + GetParam().shot);
    }

    // Members are built in declaration order. The program directory must exist, and the level ini
    // must be written, before either dialog reads its settings.
    logintest::ProgramDir dir{GetParam().name};
    LevelIni levels;
    // The member has two cameras and the chair one. Both dialogs share one clock and hold pointers
    // to these objects, which are therefore declared above them.
    FakeMedia memberMedia{2};
    FakeMedia chairMedia{1};
    qv::ManualClock clock{1000};
    SentData memberLink, chairLink;
    CDlgDevice member{nullptr, &memberMedia, &clock};
    CDlgDevice chair{nullptr, &chairMedia, &clock};
    std::vector<BYTE> answer;
};

}  // namespace

// Shown for the own id and camera 3 with two cameras, the dialog edits camera 0 with the
// engine's names and the camera's own inputs and sizes.
TEST_P(Settings, LocalDialogListsTheEnginesNamesAndTheCamerasTables)
{
    // Camera 3 does not exist with two cameras, so the dialog falls back to camera 0, as the
    // current index of 0 below shows.
    member.ShowDeviceParam(kMember + 3);
    EXPECT_FALSE(member.IsRemote());
    EXPECT_EQ(Items(ListOf(member, CDlgDevice::IDC_AUDIO_CAPTURE)), QStringList({"Bob microphone", "USB headset"}));
    EXPECT_EQ(Items(ListOf(member, CDlgDevice::IDC_AUDIO_PLAYER)), QStringList({"Speakers", "Bob headphones"}));
    CSkinComboBox* formats = ListOf(member, CDlgDevice::IDC_AUDIO_FORMAT);
    EXPECT_EQ(Items(formats), QStringList({"G.711", "G.722", "Speex"}));
    EXPECT_EQ(formats->itemData(1).toInt(), 9);
    EXPECT_EQ(Items(ListOf(member, CDlgDevice::IDC_VIDEO_DEVICE)), QStringList({"Camera 1", "Camera 2"}));
    EXPECT_EQ(ListOf(member, CDlgDevice::IDC_VIDEO_DEVICE)->currentIndex(), 0);
    EXPECT_EQ(Items(ListOf(member, CDlgDevice::IDC_VIDEO_INPUT)), QStringList({"Tuner", "Composite 1"}));
    EXPECT_EQ(Items(ListOf(member, CDlgDevice::IDC_VIDEO_SIZE)), QStringList({"176 x 144", "640 x 480", "1280 x 720"}));
    EXPECT_EQ(Items(ListOf(member, CDlgDevice::IDC_LEVEL)).size(), 6);
    EXPECT_EQ(Items(ListOf(member, CDlgDevice::IDC_MAX_LEVEL)).size(), 7);
    EXPECT_EQ(ListOf(member, CDlgDevice::IDC_PTZ_PORT)->count(), 5);
    EXPECT_EQ(ListOf(member, CDlgDevice::IDC_PTZ_TYPE)->count(), 8);
    EXPECT_EQ(ListOf(member, CDlgDevice::IDC_NET_STATUS)->count(), 4);
    EXPECT_EQ(SpinOf(member, CDlgDevice::IDC_FRAME_RATE)->value(), 15);
    EXPECT_TRUE(ButtonOf(member, CDlgDevice::IDC_APPLY)->isEnabled());
    EXPECT_TRUE(ButtonOf(member, CDlgDevice::IDC_VIDEO_PROPERTY)->isEnabled());
    ExpectFits(member, "DeviceSettingsLocal_");
}

// Each control edits its own field; Apply applies the whole record and saves it.
TEST_P(Settings, EveryControlEditsItsFieldAndApplySavesIt)
{
    member.ShowDeviceParam(kMember);
    // A snapshot of the configuration, used to prove that edits alone leave it untouched and that
    // each switch ends up inverted.
    const ST_DEVICE_CONFIG before = member.Capture().Config();
    auto select = [&](int id, int index) { ListOf(member, id)->setCurrentIndex(index); };
    auto toggle = [&](int id) { BoxOf(member, id)->toggle(); };
    // Each row pairs an edit with the field it must change, the expected value and the ini key
    // that value is saved under. The saved text is the decimal form of that value.
    const struct Row {
        const char* field;
        std::function<void()> edit;
        std::function<int(const ST_DEVICE_CONFIG&)> value;
        int expected;
        const char* iniSection;
        const char* iniKey;
    } rows[] = {
        {"capture", [&] { select(1061, 1); }, [](auto& c) { return c.bAudioCapture; }, 1, "AudioConfig", "Capture"},
        {"format", [&] { select(1062, 1); }, [](auto& c) { return c.bAudioFormat; }, 1, "AudioConfig", "Formate"},
        {"codec", [] {}, [](auto& c) { return c.bAudioFormatID; }, 9, "AudioConfig", "FormateID"},
        {"player", [&] { select(1059, 1); }, [](auto& c) { return c.bAudioPlayer; }, 1, "AudioConfig", "Player"},
        {"silence", [&] { toggle(1035); }, [](auto& c) { return c.bVAD; }, !before.bVAD, "AudioConfig", "VAD"},
        {"volume", [&] { toggle(2044); }, [](auto& c) { return c.bAutoVolume; }, !before.bAutoVolume, "AudioConfig",
         "AutoVol"},
        {"loss", [&] { toggle(1022); }, [](auto& c) { return c.bHighLost; }, !before.bHighLost, "AudioConfig",
         "HighLost"},
        {"echo", [&] { toggle(1048); }, [](auto& c) { return c.bAEC; }, !before.bAEC, "AudioConfig", "AEC"},
        {"noise", [&] { toggle(1049); }, [](auto& c) { return c.bANS; }, !before.bANS, "AudioConfig", "ANS"},
        {"gain", [&] { toggle(1050); }, [](auto& c) { return c.bAGC; }, !before.bAGC, "AudioConfig", "AGC"},
        {"local", [&] { toggle(1051); }, [](auto& c) { return c.bLocalPlay; }, !before.bLocalPlay, "AudioConfig",
         "LocalPlay"},
        {"tcp", [&] { toggle(1107); }, [](auto& c) { return c.bUseTCP; }, !before.bUseTCP, "VideoParam", "UseTCP"},
        {"input", [&] { select(1029, 1); }, [](auto& c) { return c.camera[0].bInput; }, 1, "VideoConfig-1", "Input"},
        {"encoder", [&] { select(1027, 3); }, [](auto& c) { return c.camera[0].bCodec; }, 3, "VideoConfig-1", "Codec"},
        {"size", [&] { select(1040, 2); }, [](auto& c) { return c.camera[0].bSize; }, 2, "VideoConfig-1", "Size"},
        {"level", [&] { select(1060, 3); }, [](auto& c) { return c.camera[0].bLevelSelect; }, 4, "VideoConfig-1",
         "LevelSelect"},
        {"max level", [&] { select(1090, 2); }, [](auto& c) { return c.camera[0].wMaxBitrate; }, 2, "VideoConfig-1",
         "MaxBitrate"},
        {"frame rate", [&] { SpinOf(member, 1025)->setValue(30); }, [](auto& c) { return c.camera[0].bFrameRate; }, 30,
         "VideoConfig-1", "FrameRate"},
        {"network", [&] { select(1089, 2); }, [](auto& c) { return c.camera[0].bNetStatus; }, 2, "VideoConfig-1",
         "NetStatus"},
        {"port", [&] { select(1052, 3); }, [](auto& c) { return c.camera[0].bCommPort; }, 3, "VideoConfig-1",
         "CommPort"},
        {"protocol", [&] { select(1053, 1); }, [](auto& c) { return c.camera[0].bCameraType; }, 1, "VideoConfig-1",
         "CameraType"},
    };
    // All edits are made first, then the configuration is compared to the snapshot. Any control
    // that wrote through before Apply would fail the memcmp.
    for (const Row& row : rows)
        row.edit();
    EXPECT_EQ(std::memcmp(&member.Capture().Config(), &before, sizeof(before)), 0) << "nothing before Apply";
    // Apply takes the edited record, hides the dialog and clears the capture's changed flag.
    ButtonOf(member, CDlgDevice::IDC_APPLY)->click();
    EXPECT_FALSE(member.isVisible());
    EXPECT_FALSE(member.Capture().Changed());
    for (const Row& row : rows) {
        EXPECT_EQ(row.value(member.Capture().Config()), row.expected) << row.field;
        EXPECT_EQ(qv::IniFile::GetString(row.iniSection, row.iniKey, "", g_strProgramIni), std::to_string(row.expected))
            << row.field;
    }
    EXPECT_EQ(member.Capture().Config().camera[0].bEncodeMode, before.camera[0].bEncodeMode);
    // One start comes from SetUp and one from the restart after Apply. Size index 2 in the
    // three-size table gives 1280 x 720.
    ASSERT_EQ(memberMedia.Cam(0).starts.size(), 2u) << "the camera restarted with its new values";
    EXPECT_EQ(memberMedia.Cam(0).starts[1].width, 1280);
    EXPECT_EQ(memberMedia.Cam(0).starts[1].height, 720);
    EXPECT_EQ(memberMedia.Cam(0).starts[1].frameRate, 30);
}

// Switching cameras keeps what was edited for the one shown before; the inputs and sizes
// are those of the camera chosen; the property page is the chosen camera's.
TEST_P(Settings, CameraListSwitchesTablesAndKeepsEachCamerasEdits)
{
    member.ShowDeviceParam(kMember);
    SpinOf(member, CDlgDevice::IDC_FRAME_RATE)->setValue(20);
    // Switching to camera 1 brings in its own inputs ("Composite 2") and its default frame rate of
    // 15. The 20 entered for camera 0 stays in that camera's record.
    ListOf(member, CDlgDevice::IDC_VIDEO_DEVICE)->setCurrentIndex(1);
    EXPECT_EQ(Items(ListOf(member, CDlgDevice::IDC_VIDEO_INPUT)), QStringList({"Tuner", "Composite 2"}));
    EXPECT_EQ(SpinOf(member, CDlgDevice::IDC_FRAME_RATE)->value(), 15);
    SpinOf(member, CDlgDevice::IDC_FRAME_RATE)->setValue(40);
    // The property page opens for the camera chosen in the list, not for camera 0.
    ButtonOf(member, CDlgDevice::IDC_VIDEO_PROPERTY)->click();
    EXPECT_EQ(memberMedia.Cam(1).pages, 1);
    EXPECT_EQ(memberMedia.Cam(0).pages, 0);
    ButtonOf(member, CDlgDevice::IDC_APPLY)->click();
    EXPECT_EQ(member.Capture().Config().camera[0].bFrameRate, 20);
    EXPECT_EQ(member.Capture().Config().camera[1].bFrameRate, 40);
    EXPECT_EQ(member.Capture().Config().bCapture, 1);
}

// Restore-defaults shows the defaults; Cancel drops them, Apply takes them.
TEST_P(Settings, RestoreDefaultsShowsTheDefaultsAndOnlyApplyTakesThem)
{
    // AEC is turned off and the frame rate set to 33, then applied, so the defaults shown later
    // differ from the stored record.
    member.ShowDeviceParam(kMember);
    BoxOf(member, CDlgDevice::IDC_AEC)->setChecked(false);
    SpinOf(member, CDlgDevice::IDC_FRAME_RATE)->setValue(33);
    ButtonOf(member, CDlgDevice::IDC_APPLY)->click();
    const ST_DEVICE_CONFIG edited = member.Capture().Config();
    ASSERT_EQ(edited.bAEC, 0);

    member.ShowDeviceParam(kMember);
    // Restore-defaults only sets the controls. The tables below give the default list index and
    // switch state for each control id.
    ButtonOf(member, CDlgDevice::IDC_DEFAULTS)->click();
    const struct {
        int id;
        int index;
    } lists[] = {{1061, 0}, {1059, 0}, {1062, 2}, {1029, 0}, {1040, 1}, {1027, 2},
                 {1060, 4}, {1090, 5}, {1052, 0}, {1053, 0}, {1089, 0}};
    for (const auto& row : lists)
        EXPECT_EQ(ListOf(member, row.id)->currentIndex(), row.index) << row.id;
    const struct {
        int id;
        bool checked;
    } boxes[] = {{1035, true}, {2044, false}, {1022, false}, {1048, true}, {1049, true}, {1050, false}, {1051, false}};
    for (const auto& row : boxes)
        EXPECT_EQ(BoxOf(member, row.id)->isChecked(), row.checked) << row.id;
    EXPECT_EQ(SpinOf(member, CDlgDevice::IDC_FRAME_RATE)->value(), 15);
    // Cancel after restore-defaults leaves the record byte for byte equal to the applied one.
    ButtonOf(member, CDlgDevice::IDC_CANCEL)->click();
    EXPECT_EQ(std::memcmp(&member.Capture().Config(), &edited, sizeof(edited)), 0);

    member.ShowDeviceParam(kMember);
    ButtonOf(member, CDlgDevice::IDC_DEFAULTS)->click();
    ButtonOf(member, CDlgDevice::IDC_APPLY)->click();
    EXPECT_EQ(member.Capture().Config().bAEC, 1);
    EXPECT_EQ(member.Capture().Config().camera[0].bFrameRate, 15);
    EXPECT_EQ(member.Capture().Config().camera[0].bCodec, kEncoderH264Vbr);
    // The default level index 4 is saved as 5, by the same one-above rule as the level row
    // earlier.
    EXPECT_EQ(qv::IniFile::GetString("VideoConfig-1", "LevelSelect", "", g_strProgramIni), "5");
}

// GET -> RESP -> edit -> SET between two dialogs: the chair's dialog waits empty with
// Apply off, shows the member's names and the camera asked for, and sends back the edited
// record, which the member applies and saves.
TEST_P(Settings, ChairEditsTheMembersSettings)
{
    ASSERT_NO_FATAL_FAILURE(AskAndAnswer());
    EXPECT_TRUE(chair.IsRemote());
    // While the chair waits for the answer, Apply and the property button are off and the lists
    // are empty.
    EXPECT_FALSE(ButtonOf(chair, CDlgDevice::IDC_APPLY)->isEnabled());
    EXPECT_FALSE(ButtonOf(chair, CDlgDevice::IDC_VIDEO_PROPERTY)->isEnabled());
    EXPECT_EQ(ListOf(chair, CDlgDevice::IDC_AUDIO_CAPTURE)->count(), 0);

    // RespParams counts the answers the dialog has taken. It is 1 only after this one, the first
    // answer.
    chair.OnHandleRespParam(kMember, answer.data(), static_cast<int>(answer.size()));
    EXPECT_EQ(chair.RespParams(), 1);
    EXPECT_TRUE(ButtonOf(chair, CDlgDevice::IDC_APPLY)->isEnabled());
    // The property button stays off for a remote camera even after the answer has arrived.
    EXPECT_FALSE(ButtonOf(chair, CDlgDevice::IDC_VIDEO_PROPERTY)->isEnabled());
    EXPECT_EQ(Items(ListOf(chair, CDlgDevice::IDC_AUDIO_CAPTURE)), QStringList({"Bob microphone", "USB headset"}));
    // Camera 1 is selected because the request named kMember + 1.
    EXPECT_EQ(ListOf(chair, CDlgDevice::IDC_VIDEO_DEVICE)->currentIndex(), 1);
    EXPECT_EQ(Items(ListOf(chair, CDlgDevice::IDC_VIDEO_INPUT)), QStringList({"Tuner", "Composite 2"}));
    EXPECT_EQ(Items(ListOf(chair, CDlgDevice::IDC_VIDEO_SIZE)), QStringList({"176 x 144", "640 x 480", "1280 x 720"}));
    EXPECT_EQ(ListOf(chair, CDlgDevice::IDC_AUDIO_FORMAT)->itemData(2).toInt(), 6);
    ExpectFits(chair, "DeviceSettingsRemote_");

    const BYTE vad = member.Capture().Config().bVAD;
    // The chair's own record is kept to check that editing the member's settings leaves it
    // unchanged.
    const ST_DEVICE_CONFIG chairOwn = chair.Capture().Config();
    BoxOf(chair, CDlgDevice::IDC_VAD)->setChecked(!vad);
    SpinOf(chair, CDlgDevice::IDC_FRAME_RATE)->setValue(12);
    ListOf(chair, CDlgDevice::IDC_VIDEO_SIZE)->setCurrentIndex(2);
    ButtonOf(chair, CDlgDevice::IDC_APPLY)->click();
    ASSERT_EQ(chairLink.sent.size(), 2u);
    const Sent& set = chairLink.sent[1];
    EXPECT_EQ(set.target, kMember);
    EXPECT_EQ(set.kind, TD_SET_PARAM);
    // The TD_SET_PARAM body is 87 bytes. The same count is compared over the chair's own record
    // below.
    ASSERT_EQ(set.body.size(), 87u);
    EXPECT_EQ(std::memcmp(&chair.Capture().Config(), &chairOwn, 87), 0) << "the chair's own settings stay its own";

    // The member applies the record. Camera 1's values are saved under "VideoConfig-2", one above
    // the index, just as camera 0's are saved under "VideoConfig-1".
    member.OnHandleSetParam(kChair, set.body.data(), static_cast<int>(set.body.size()));
    const ST_DEVICE_CONFIG& now = member.Capture().Config();
    EXPECT_EQ(now.bVAD, !vad);
    EXPECT_EQ(now.camera[1].bFrameRate, 12);
    EXPECT_EQ(now.camera[1].bSize, 2);
    EXPECT_EQ(qv::IniFile::GetString("VideoConfig-2", "FrameRate", "", g_strProgramIni), "12");
    ASSERT_FALSE(memberMedia.Cam(1).starts.empty());
    // Size index 2 restarts camera 1 at 1280 wide.
    EXPECT_EQ(memberMedia.Cam(1).starts.back().width, 1280);
}

// An answer counts only from the member asked and only while the dialog waits: one from a
// third member, a second one, one after Cancel and one of the wrong size change nothing.
TEST_P(Settings, AnswersFromOthersOrUnaskedAreIgnored)
{
    ASSERT_NO_FATAL_FAILURE(AskAndAnswer());
    std::vector<BYTE> other = answer;
    // The copy differs in its first byte, so the shown capture index would change if the copy were
    // ever taken.
    other[0] = 1;  // another capture device selected
    // This answer comes from kThird, who was not asked, so it is refused.
    chair.OnHandleRespParam(kThird, other.data(), static_cast<int>(other.size()));
    EXPECT_EQ(chair.RespParams(), 0);
    EXPECT_FALSE(ButtonOf(chair, CDlgDevice::IDC_APPLY)->isEnabled());
    // An answer one byte short is refused, and the dialog keeps waiting for a whole one.
    chair.OnHandleRespParam(kMember, answer.data(), static_cast<int>(answer.size()) - 1);
    EXPECT_EQ(chair.RespParams(), 0);
    EXPECT_TRUE(chair.AwaitsAnswer()) << "a refused answer leaves the dialog waiting";

    chair.OnHandleRespParam(kMember, answer.data(), static_cast<int>(answer.size()));
    EXPECT_EQ(chair.RespParams(), 1);
    const int shown = ListOf(chair, CDlgDevice::IDC_AUDIO_CAPTURE)->currentIndex();
    // Once an answer has been taken, a later one is not taken until the dialog asks again.
    chair.OnHandleRespParam(kMember, other.data(), static_cast<int>(other.size()));
    EXPECT_EQ(chair.RespParams(), 1) << "not asked again";
    EXPECT_EQ(ListOf(chair, CDlgDevice::IDC_AUDIO_CAPTURE)->currentIndex(), shown);

    // The dialog asks again, which makes the second request, and is cancelled before the answer
    // arrives. The late answer then finds no waiting dialog.
    chair.ShowDeviceParam(kMember);
    ButtonOf(chair, CDlgDevice::IDC_CANCEL)->click();
    chair.OnHandleRespParam(kMember, answer.data(), static_cast<int>(answer.size()));
    EXPECT_EQ(chair.RespParams(), 1) << "closed before the answer came";
    EXPECT_EQ(chairLink.sent.size(), 2u) << "two requests, no settings sent";
}

INSTANTIATE_TEST_SUITE_P(Languages, Settings, ::testing::ValuesIn(textfit::kLanguages));

namespace {

// Three clients in one room through the reference servers: alice (the chair), bob and
// carol.
class RemoteSettings : public ::testing::Test {
protected:
    // All three clients log in. The setup waits until each one knows the other two and every data
    // link is ready, so later sends have a route.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(maintest::EnterChairAndMember(servers, chair, member));
        third = maintest::LoginFrame(servers, "carol", "secret3");
        ASSERT_NE(third, nullptr);
        chairId = chair->GetMyUserID();
        memberId = member->GetMyUserID();
        thirdId = third->GetMyUserID();
        ASSERT_TRUE(maintest::WaitUntil([&] {
            return chair->FindUser(thirdId) && member->FindUser(thirdId) && third->FindUser(chairId) &&
                   third->FindUser(memberId) && chair->Room().Layout().IsDataLinkReady() &&
                   member->Room().Layout().IsDataLinkReady() && third->Room().Layout().IsDataLinkReady();
        }));
    }

    // A chat line from `from` to `to` behind what it sent before; true once it arrived.
    bool Marker(QMainFrame& from, WORD fromId, QMainFrame& to)
    {
        (void)fromId;
        // The counter makes every marker text unique, so an earlier marker in the history cannot
        // satisfy a later wait.
        const std::string marker = "settings marker " + std::to_string(++markers);
        // The chat body is four zero bytes followed by two bytes per character, with the low byte
        // set and the high byte zero, plus a zero terminator. For "settings marker 1", 17
        // characters, that is 4 + 18 × 2 = 40 bytes.
        std::vector<BYTE> chat(4 + (marker.size() + 1) * 2, 0);
        for (std::size_t i = 0; i < marker.size(); ++i)
            chat[4 + 2 * i] = static_cast<BYTE>(marker[i]);
        from.SendUserData(to.GetMyUserID(), TD_CHAT_TEXT, chat.data(), static_cast<WORD>(chat.size()));
        // A refused message changes nothing visible. Waiting for this marker is how the test knows
        // that what was sent before it has arrived.
        return maintest::WaitUntil([&] { return maintest::History(to).find(marker) != std::string::npos; });
    }

    maintest::ClientDir dir;
    logintest::MessageCapture messages;
    maintest::Servers servers{{"alice", "secret1"}, {"bob", "secret2"}, {"carol", "secret3"}};
    std::unique_ptr<QMainFrame> chair, member, third;
    WORD chairId = 0, memberId = 0, thirdId = 0;
    int markers = 0;
};

}  // namespace

// The chair opens bob's settings from the room, edits two switches and applies; bob's
// client applies them. A settings answer carol sends the chair at the same time is not
// taken, and carol, who is not the chair, cannot set bob's settings.
TEST_F(RemoteSettings, ChairSetsAMembersSettingsThroughTheRoom)
{
    CDlgDevice& dialog = *chair->Device();
    const ST_DEVICE_CONFIG bobBefore = member->Device()->Capture().Config();
    // Showing bob's id makes the chair's dialog remote and sends bob a TD_GET_PARAM.
    dialog.ShowDeviceParam(memberId);
    ASSERT_TRUE(dialog.IsRemote());

    // carol's forged answer: another silence switch than bob's.
    ST_DEVICE_CONFIG forged = bobBefore;
    forged.bVAD = !bobBefore.bVAD;
    // carol's answer holds bob's record with the silence switch flipped and no device names. If it
    // were taken, the VAD box would show the flipped value.
    const std::vector<BYTE> body = BuildDeviceParamAnswer(forged, ST_DEVICE_NAMES{}, 0);
    third->SendUserData(chairId, TD_RESP_PARAM, body.data(), static_cast<WORD>(body.size()));
    ASSERT_TRUE(Marker(*third, thirdId, *chair));
    // Once carol's answer is known to have arrived, the dialog must still take exactly one answer,
    // bob's.
    ASSERT_TRUE(maintest::WaitUntil([&] { return dialog.RespParams() == 1; }));
    EXPECT_TRUE(ButtonOf(dialog, CDlgDevice::IDC_APPLY)->isEnabled());
    EXPECT_EQ(BoxOf(dialog, CDlgDevice::IDC_VAD)->isChecked(), bobBefore.bVAD != 0) << "bob's answer is shown";

    BoxOf(dialog, CDlgDevice::IDC_VAD)->setChecked(!bobBefore.bVAD);
    BoxOf(dialog, CDlgDevice::IDC_LOCAL_PLAY)->setChecked(!bobBefore.bLocalPlay);
    // Apply sends the edited record to bob. The wait ends when bob's dialog has taken one
    // TD_SET_PARAM.
    ButtonOf(dialog, CDlgDevice::IDC_APPLY)->click();
    ASSERT_TRUE(maintest::WaitUntil([&] { return member->Device()->SetParams() == 1; }));
    EXPECT_EQ(member->Device()->Capture().Config().bVAD, !bobBefore.bVAD);
    EXPECT_EQ(member->Device()->Capture().Config().bLocalPlay, !bobBefore.bLocalPlay);
    EXPECT_EQ(dialog.RespParams(), 1) << "carol's answer was never taken";

    // carol sends bob his old record, which would undo both switches if it were applied. After her
    // marker arrives, the count is still 1 and VAD is still flipped.
    std::vector<BYTE> record(87);
    std::memcpy(record.data(), &bobBefore, 87);
    third->SendUserData(memberId, TD_SET_PARAM, record.data(), 87);
    ASSERT_TRUE(Marker(*third, thirdId, *member));
    EXPECT_EQ(member->Device()->SetParams(), 1) << "carol is not the chair";
    EXPECT_EQ(member->Device()->Capture().Config().bVAD, !bobBefore.bVAD);
}
