// Sending files between members: the recipient choice, the file-transfer window's rows,
// states and answers, and the files themselves through libQuvlF and the reference file
// server. Three clients log into the reference conference server, whose room hands out
// the file server; offers and answers travel as relayed data between them.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <openssl/evp.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "client/main/DlgMain.h"
#include "client/panels/ClientSettings.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/panels/DlgSelectReceiver.h"
#include "client/panels/IFileSend.h"
#include "client/panels/ReceiveFile.h"
#include "client/room/GuidText.h"
#include "client/tests/MainTestEnv.h"
#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/WindowMessageEvent.h"
#include "filetransfer/QuvlF.h"
#include "platform/TextCodec.h"
#include "testing/servers/file/FileServer.h"

namespace {

using maintest::WaitUntil;
namespace fs = std::filesystem;

constexpr int kTransferWaitMs = 120000;

std::string Sha256(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, digest, &n);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    char byte[3];
    for (unsigned int i = 0; i < n; ++i) {
        std::snprintf(byte, sizeof(byte), "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

void WriteRandomFile(const std::string& path, std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file's size now; 0 while it is not there.
std::uintmax_t SizeOf(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

std::string Text(const char* key)
{
    return LoadLangString(key);
}

std::string Percent(const char* key, int percent)
{
    return FormatLangInts(LoadLangString(key), {percent});
}

// The room's servers: conference server and the file server it hands out.
class FileRoom {
public:
    FileRoom()
    {
        files.Start();
        ConfServerConfig config = logintest::MakeConfig({"项目周会"});
        config.users = {{"alice", "secret1"}, {"bob", "secret2"}, {"carol", "secret3"}};
        config.rooms[0].capacity = 16;
        config.av.port = 1;
        config.screen.port = 1;
        config.media.port = 1;
        config.file.port = files.Port();
        conf = std::make_unique<CConfServer>(config);
        conf->Start(0);
    }
    ~FileRoom()
    {
        conf->Stop();
        files.Stop();
    }

    CFileServer files;
    std::unique_ptr<CConfServer> conf;
};

// Three clients in one room with the file server; alice offers, bob and carol receive.
class FileRoomClients {
protected:
    explicit FileRoomClients(const std::string& language) : dir(language) {}
    ~FileRoomClients() { CDlgSelectReceiver::SetFileChooser(nullptr); }

    void LogIn()
    {
        g_clientSettings.receivePath = dir.Path() + "/received";
        alice = maintest::LoginFrame(room.conf->Port(), "alice", "secret1");
        bob = maintest::LoginFrame(room.conf->Port(), "bob", "secret2");
        carol = maintest::LoginFrame(room.conf->Port(), "carol", "secret3");
        ASSERT_TRUE(alice && bob && carol);
        bobId = bob->GetMyUserID();
        carolId = carol->GetMyUserID();
        ASSERT_TRUE(WaitUntil([&] {
            return alice->FindUser(bobId) && alice->FindUser(carolId) && bob->FindUser(alice->GetMyUserID()) &&
                   carol->FindUser(alice->GetMyUserID());
        }));
    }

    // Alice offers path to the members checked by name through the recipient dialog; a
    // screenshot of the dialog named shot is taken before OK when one is given.
    std::string Offer(const std::string& path, const std::vector<std::string>& to, bool selectAll = false,
                      const std::string& shot = std::string())
    {
        CDlgFileTransfer* panel = alice->FileTransfer();
        CDlgSelectReceiver::SetFileChooser([path](QWidget*) { return path; });
        CDlgSelectReceiver dialog(panel, *panel->FileSend(), panel);
        dialog.Create();
        if (selectAll)
            dialog.OnSelectAll();
        for (int i = 0; i < dialog.List()->count(); ++i)
            for (const std::string& name : to)
                if (dialog.List()->item(i)->text().toStdString() == name)
                    dialog.List()->item(i)->setCheckState(Qt::Checked);
        if (!shot.empty())
            logintest::SaveShot(&dialog, QString::fromStdString(shot));
        dialog.OnOK();
        return dialog.TransferId();
    }

    static int RowOf(CDlgFileTransfer* panel, const std::string& transferId, bool receive, const std::string& user)
    {
        const int rows = receive ? panel->ReceiveRows() : panel->SendRows();
        for (int i = 0; i < rows; ++i) {
            const ST_FILE_TRANS_ITEM& r = receive ? panel->ReceiveRecord(i) : panel->SendRecord(i);
            if (transferId == r.szFileID && user == r.szUserName)
                return i;
        }
        return -1;
    }

    maintest::ClientDir dir;
    logintest::MessageCapture messages;
    FileRoom room;
    std::unique_ptr<QMainFrame> alice, bob, carol;
    WORD bobId = 0, carolId = 0;
};

class FileTransferPanel : public ::testing::Test, protected FileRoomClients {
protected:
    FileTransferPanel() : FileRoomClients("Simplified Chinese") {}
    void SetUp() override { LogIn(); }
};

TEST_F(FileTransferPanel, TwoFilesReachBobWholeThroughABrokenLinkWhileCarolRefusesOne)
{
    const std::string big = dir.Path() + "/big.bin", small = dir.Path() + "/notes.txt";
    WriteRandomFile(big, 50u * 1000 * 1000, 7);
    WriteRandomFile(small, 1999, 8);
    const std::string bigId = Offer(big, {"bob", "carol"});
    const std::string smallId = Offer(small, {"bob", "carol"});
    ASSERT_EQ(bigId.size(), 36u);
    ASSERT_NE(bigId, smallId);
    CDlgFileTransfer* a = alice->FileTransfer();
    CDlgFileTransfer* b = bob->FileTransfer();
    CDlgFileTransfer* c = carol->FileTransfer();
    ASSERT_EQ(a->SendRows(), 4);
    EXPECT_EQ(a->SendStatus(0), Text("IDS_MES82"));
    EXPECT_EQ(a->SendList()->topLevelItem(0)->text(0).toStdString(), "big.bin");
    EXPECT_EQ(a->SendList()->topLevelItem(2)->text(2).toStdString(), "1 k");
    ASSERT_TRUE(WaitUntil([&] { return b->ReceiveRows() == 2 && c->ReceiveRows() == 2; }));
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->ReceiveStatus(0), Text("IDS_MES65"));
    EXPECT_EQ(b->ReceiveList()->topLevelItem(0)->text(1).toStdString(), "alice");
    EXPECT_EQ(b->ReceiveList()->topLevelItem(0)->text(2).toStdString(), "50000 k");
    // The newest offer is selected with accept and refuse ready.
    EXPECT_TRUE(b->Button(CDlgFileTransfer::kAcceptId)->isEnabled());
    EXPECT_FALSE(b->Button(CDlgFileTransfer::kStopRecvId)->isEnabled());

    // Carol refuses the small file; alice's row for her says so.
    c->SelectReceiveRow(RowOf(c, smallId, true, "alice"));
    c->OnRefuse();
    EXPECT_EQ(c->ReceiveStatus(1), Text("IDS_MES72"));
    const int carolSmall = RowOf(a, smallId, false, "carol");
    ASSERT_TRUE(WaitUntil([&] { return a->SendRecord(carolSmall).bState == CDlgFileTransfer::kSendRefused; }));
    EXPECT_EQ(a->SendStatus(carolSmall), Text("IDS_MES67"));

    // Bob and carol take the big file. The uploader's link to the file server breaks 10 MB
    // into the upload and its request to go on waits at the server; a downloader's link
    // breaks 3 MB into its download.
    room.files.BreakAfter(10u * 1000 * 1000, CFileServer::Side::Upload);
    room.files.BreakAfter(3u * 1000 * 1000, CFileServer::Side::Download);
    room.files.HoldUploads(true, 1);
    // The held upload sends nothing: the server must not take it as abandoned while the
    // receivers catch up on a loaded machine.
    room.files.SetStallMs(10 * 60 * 1000);
    auto accept = [](CDlgFileTransfer* receiver, int row) {
        receiver->SelectReceiveRow(row);
        receiver->OnAccept();
        EXPECT_EQ(receiver->ReceiveStatus(row), Percent("IDS_MES74", 0));
        EXPECT_TRUE(receiver->Button(CDlgFileTransfer::kStopRecvId)->isEnabled());
        EXPECT_FALSE(receiver->Button(CDlgFileTransfer::kAcceptId)->isEnabled());
    };
    accept(b, RowOf(b, bigId, true, "alice"));
    accept(c, RowOf(c, bigId, true, "alice"));
    // Both acceptances share one upload.
    const int bobBig = RowOf(a, bigId, false, "bob"), carolBig = RowOf(a, bigId, false, "carol");
    ASSERT_TRUE(WaitUntil([&] { return a->SendRecord(bobBig).nTaskID != 0 && a->SendRecord(carolBig).nTaskID != 0; }));
    EXPECT_EQ(a->SendRecord(bobBig).nTaskID, a->SendRecord(carolBig).nTaskID);

    // Both receivers fetch while the upload is unfinished: each file grows close to what the
    // server holds of the upload cut short, the downloader cut short included (the last
    // pieces may wait in the receiver's buffer until more comes).
    qvfile::FileId fileId{};
    ASSERT_TRUE(qvfile::FileIdFromGuidText(bigId.c_str(), fileId));
    const std::string bobPath = b->ReceivePath(RowOf(b, bigId, true, "alice"));
    const std::string carolPath = c->ReceivePath(RowOf(c, bigId, true, "alice"));
    DWORD held = 0;
    bool whole = true;
    ASSERT_TRUE(WaitUntil(
        [&] {
            held = room.files.Held(0, fileId, 1, &whole);
            constexpr DWORD kBuffered = 1000 * 1000;
            return room.files.CountEvents(CMD_FILE_CTOS_REQSEND) >= 2 && held >= 10u * 1000 * 1000 &&
                   SizeOf(bobPath) + kBuffered >= held && SizeOf(carolPath) + kBuffered >= held;
        },
        kTransferWaitMs))
        << "held " << held << ", bob " << SizeOf(bobPath) << ", carol " << SizeOf(carolPath);
    EXPECT_FALSE(whole);
    EXPECT_LT(held, 50u * 1000 * 1000);
    std::cout << "While the upload waits at " << held << " bytes: bob holds " << SizeOf(bobPath) << ", carol holds "
              << SizeOf(carolPath) << "; rows: " << a->SendStatus(bobBig) << " | "
              << b->ReceiveStatus(RowOf(b, bigId, true, "alice")) << "\n";
    // The cut download asked again from where its file ended.
    std::vector<DWORD> resumedAt;
    for (const ST_FILE_SERVER_EVENT& e : room.files.Events())
        if (e.wCmd == CMD_FILE_CTOS_REQRECV_EX && e.dwPosition != 0)
            resumedAt.push_back(e.dwPosition);
    ASSERT_FALSE(resumedAt.empty());
    EXPECT_GE(resumedAt[0], 3u * 1000 * 1000);
    EXPECT_LT(resumedAt[0], held);
    room.files.HoldUploads(false);

    std::vector<std::string> seen;
    auto ended = [](CDlgFileTransfer* p, int row) {
        return p->ReceiveRecord(row).bState == CDlgFileTransfer::kRecvEnded;
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string now = a->SendStatus(bobBig) + " | " + b->ReceiveStatus(RowOf(b, bigId, true, "alice")) +
                                    " | " + c->ReceiveStatus(RowOf(c, bigId, true, "alice"));
            if (seen.empty() || seen.back() != now)
                seen.push_back(now);
            return ended(b, RowOf(b, bigId, true, "alice")) && ended(c, RowOf(c, bigId, true, "alice"));
        },
        kTransferWaitMs));
    std::cout << "The big file: alice's row for bob | bob's row | carol's row\n";
    for (const std::string& line : seen)
        std::cout << "  " << line << "\n";
    // The upload was asked for again after the break and went on from where it broke: the
    // server took fewer data bytes than the file plus the part before the break.
    std::uint64_t uploaded = 0;
    for (const ST_FILE_SERVER_EVENT& e : room.files.Events())
        if (e.wCmd == CMD_FILE_TRANS_FILEDATA)
            uploaded += e.dwSize - 4;
    EXPECT_GE(room.files.CountEvents(CMD_FILE_CTOS_REQSEND), 2);
    EXPECT_GE(uploaded, 50u * 1000 * 1000);
    EXPECT_LT(uploaded, 55u * 1000 * 1000);

    accept(b, RowOf(b, smallId, true, "alice"));
    ASSERT_TRUE(WaitUntil([&] { return ended(b, RowOf(b, smallId, true, "alice")); }, kTransferWaitMs));
    for (int row = 0; row < b->ReceiveRows(); ++row)
        EXPECT_EQ(b->ReceiveStatus(row), Text("IDS_MES75")) << row;
    const std::string bobBigPath = b->ReceivePath(RowOf(b, bigId, true, "alice"));
    const std::string carolBigPath = c->ReceivePath(RowOf(c, bigId, true, "alice"));
    EXPECT_EQ(Sha256(bobBigPath), Sha256(big));
    EXPECT_EQ(Sha256(carolBigPath), Sha256(big));
    EXPECT_EQ(Sha256(b->ReceivePath(RowOf(b, smallId, true, "alice"))), Sha256(small));
    // Both land in the one receive folder of this process: the second never overwrote the first.
    EXPECT_NE(bobBigPath, carolBigPath);
    EXPECT_TRUE(c->ReceivePath(RowOf(c, smallId, true, "alice")).empty());
    ASSERT_TRUE(WaitUntil([&] {
        for (int row = 0; row < a->SendRows(); ++row)
            if (row != carolSmall && a->SendRecord(row).bState != CDlgFileTransfer::kSendEnded)
                return false;
        return true;
    }));
    for (int row = 0; row < a->SendRows(); ++row) {
        if (row != carolSmall) {
            EXPECT_EQ(a->SendStatus(row), Text("IDS_MES77")) << row;
            EXPECT_EQ(a->SendRecord(row).nTaskID, 0) << row;
        }
    }
}

// The percent a row shows, or -1 when its text is not the key's percent text.
int ShownPercent(const std::string& text, const char* key)
{
    for (int p = 0; p <= 100; ++p)
        if (text == Percent(key, p))
            return p;
    return -1;
}

// The three clients as their users see them, in each language: the recipient choice, the
// window while a file goes out and comes in, and after a refusal. The upload is held at a
// point the test sets (its link breaks there and its request to go on waits at the
// server), so the rows show a percent that stays until the test lets the upload go on.
class FileRoomLook : public ::testing::TestWithParam<const char*>, protected FileRoomClients {
protected:
    FileRoomLook() : FileRoomClients(GetParam()) {}
    void SetUp() override { LogIn(); }
    std::string Shot(const char* what) const
    {
        return std::string(what) + (std::string(GetParam()) == "English" ? "_en" : "_zh");
    }
};

TEST_P(FileRoomLook, SelectionSendingReceivingAndRefusal)
{
    const std::string report = dir.Path() + "/quarterly.pdf";
    constexpr DWORD kSize = 20u * 1000 * 1000, kHeldAt = 8u * 1000 * 1000;
    WriteRandomFile(report, kSize, 11);
    CDlgFileTransfer* a = alice->FileTransfer();
    CDlgFileTransfer* b = bob->FileTransfer();
    CDlgFileTransfer* c = carol->FileTransfer();
    const std::string id = Offer(report, {"bob", "carol"}, false, Shot("file_room_select_receiver"));
    ASSERT_TRUE(WaitUntil([&] { return b->ReceiveRows() == 1 && c->ReceiveRows() == 1; }));

    // Carol refuses; alice's row for her says so.
    c->SelectReceiveRow(0);
    c->OnRefuse();
    const int carolRow = RowOf(a, id, false, "carol"), bobRow = RowOf(a, id, false, "bob");
    ASSERT_TRUE(WaitUntil([&] { return a->SendRecord(carolRow).bState == CDlgFileTransfer::kSendRefused; }));
    EXPECT_EQ(c->ReceiveStatus(0), Text("IDS_MES72"));
    EXPECT_FALSE(c->Button(CDlgFileTransfer::kAcceptId)->isEnabled());
    c->show();
    logintest::SaveShot(c, QString::fromStdString(Shot("file_room_refused")));

    // Bob accepts; the upload stops at the held point and bob fetches all the server holds.
    room.files.BreakAfter(kHeldAt, CFileServer::Side::Upload);
    room.files.HoldUploads(true, 1);
    room.files.SetStallMs(10 * 60 * 1000);
    b->SelectReceiveRow(0);
    b->OnAccept();
    qvfile::FileId fileId{};
    ASSERT_TRUE(qvfile::FileIdFromGuidText(id.c_str(), fileId));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return room.files.CountEvents(CMD_FILE_CTOS_REQSEND) >= 2 && room.files.Held(0, fileId, 1) >= kHeldAt &&
                   b->ReceiveRecord(0).bState == CDlgFileTransfer::kRecvDownloading;
        },
        kTransferWaitMs));
    const std::string bobPath = b->ReceivePath(0);
    const DWORD held = room.files.Held(0, fileId, 1);
    // What bob holds on disk is what his row counts; the last piece may wait in his buffer
    // for more.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::uintmax_t onDisk = SizeOf(bobPath);
            return onDisk + 1000 * 1000 >= held &&
                   ShownPercent(b->ReceiveStatus(0), "IDS_MES74") == int(double(onDisk) / kSize * 100);
        },
        kTransferWaitMs))
        << "held " << held << ", bob holds " << SizeOf(bobPath) << ", his row: " << b->ReceiveStatus(0);
    ASSERT_TRUE(WaitUntil([&] { return ShownPercent(a->SendStatus(bobRow), "IDS_MES76") > 0; }, kTransferWaitMs))
        << a->SendStatus(bobRow);
    EXPECT_GE(ShownPercent(b->ReceiveStatus(0), "IDS_MES74"), 30);
    EXPECT_EQ(a->SendStatus(carolRow), Text("IDS_MES67"));
    EXPECT_TRUE(b->Button(CDlgFileTransfer::kStopRecvId)->isEnabled());
    a->show();
    b->show();
    a->SelectSendRow(bobRow);
    logintest::SaveShot(a, QString::fromStdString(Shot("file_room_sending")));
    logintest::SaveShot(b, QString::fromStdString(Shot("file_room_receiving")));

    room.files.HoldUploads(false);
    ASSERT_TRUE(WaitUntil([&] { return b->ReceiveRecord(0).bState == CDlgFileTransfer::kRecvEnded; }, kTransferWaitMs));
    EXPECT_EQ(b->ReceiveStatus(0), Text("IDS_MES75"));
    EXPECT_EQ(Sha256(bobPath), Sha256(report));
    ASSERT_TRUE(WaitUntil([&] { return a->SendRecord(bobRow).bState == CDlgFileTransfer::kSendEnded; }));
    EXPECT_EQ(a->SendStatus(bobRow), Text("IDS_MES77"));
}

INSTANTIATE_TEST_SUITE_P(Languages, FileRoomLook, ::testing::Values("English", "Simplified Chinese"));

// Select all, then one member unticked: the offer goes to the ticked members only, so the
// unticked one is never offered the file.
TEST_F(FileTransferPanel, AMemberUntickedAfterSelectAllGetsNoOffer)
{
    const std::string report = dir.Path() + "/report.pdf", notes = dir.Path() + "/notes.txt";
    WriteRandomFile(report, 4000, 11);
    WriteRandomFile(notes, 1000, 12);
    CDlgFileTransfer* a = alice->FileTransfer();
    CDlgSelectReceiver::SetFileChooser([report](QWidget*) { return report; });
    CDlgSelectReceiver dialog(a, *a->FileSend(), a);
    dialog.Create();
    dialog.OnSelectAll();
    for (int i = 0; i < dialog.List()->count(); ++i)
        if (dialog.List()->item(i)->text() == QStringLiteral("carol"))
            dialog.List()->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dialog.SelectAll()->isChecked());
    dialog.OnOK();
    const std::string reportId = dialog.TransferId();
    ASSERT_EQ(a->SendRows(), 1);
    EXPECT_EQ(RowOf(a, reportId, false, "bob"), 0);
    ASSERT_TRUE(WaitUntil([&] { return bob->FileTransfer()->ReceiveRows() == 1; }));

    // An offer to carol alone, behind the first on alice's link: once it is there, carol
    // has seen all that alice offered her.
    const std::string notesId = Offer(notes, {"carol"});
    CDlgFileTransfer* c = carol->FileTransfer();
    ASSERT_TRUE(WaitUntil([&] { return RowOf(c, notesId, true, "alice") >= 0; }));
    EXPECT_EQ(c->ReceiveRows(), 1);
    EXPECT_EQ(RowOf(c, reportId, true, "alice"), -1);
    EXPECT_EQ(bob->FileTransfer()->ReceiveRows(), 1);
}

TEST_F(FileTransferPanel, HostileNamesStayInTheReceiveFolderAndNeverReplaceAFile)
{
    const std::string folder = g_clientSettings.receivePath;
    fs::create_directories(folder);
    std::ofstream(folder + "/report.pdf") << "mine";
    const std::string target = dir.Path() + "/target.txt";
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), (folder + "/link.txt").c_str()), 0);
    ASSERT_EQ(symlink((dir.Path() + "/nowhere").c_str(), (folder + "/dangling.txt").c_str()), 0);

    struct Case {
        std::string offered;
        std::string lands;  // the name in the receive folder
    };
    const std::string longStem(300, 'x');
    const std::vector<Case> cases = {
        {"../../etc/passwd", "passwd"},
        {"/etc/shadow", "shadow"},
        {"..\\..\\Windows\\win.ini", "win.ini"},
        {"..", "_"},
        {"", "__2"},
        {".hidden", "hidden"},
        {"a\x01"
         "b\x1f"
         "c\x7f.txt",
         "abc.txt"},
        {"report.pdf", "report_2.pdf"},
        {"link.txt", "link_2.txt"},
        {"dangling.txt", "dangling_2.txt"},
        {longStem + ".txt", std::string(kMaxReceiveName - 4, 'x') + ".txt"},
        {qv::Utf8ToGbk("会议纪要.doc"), "会议纪要.doc"},
    };
    CDlgFileTransfer* b = bob->FileTransfer();
    std::cout << "offered name -> where it lands\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        FileOffer offer;
        offer.sender = alice->GetMyUserID();
        offer.transferId = "00000000-0000-0000-0000-0000000000" + std::to_string(10 + i);
        offer.size = 4;
        offer.name = cases[i].offered;
        b->OnFileOffer(offer);
        const int row = b->ReceiveRows() - 1;
        b->SelectReceiveRow(row);
        b->OnAccept();
        const std::string path = b->ReceivePath(row);
        std::cout << "  \"" << qv::GbkToUtf8(cases[i].offered).substr(0, 40) << "\" -> " << path << "\n";
        EXPECT_EQ(path, folder + "/" + cases[i].lands) << i;
        EXPECT_EQ(b->ReceiveList()->topLevelItem(row)->text(0).toStdString(), cases[i].lands) << i;
    }
    std::string kept;
    std::getline(std::ifstream(target), kept);
    EXPECT_EQ(kept, "keep");
    std::getline(std::ifstream(folder + "/report.pdf"), kept);
    EXPECT_EQ(kept, "mine");
    EXPECT_FALSE(fs::exists(dir.Path() + "/nowhere"));
    // Nothing was written outside the folder.
    EXPECT_FALSE(fs::exists(dir.Path() + "/passwd"));
}

TEST_F(FileTransferPanel, OffersAndSignalsThatDoNotFitAChangeNothing)
{
    CDlgFileTransfer* b = bob->FileTransfer();
    FileOffer offer;
    offer.transferId = "11111111-2222-3333-4444-555555555555";
    offer.size = 10;
    offer.name = "x.txt";
    // From someone not in the room.
    offer.sender = 0x7FF0;
    b->OnFileOffer(offer);
    EXPECT_EQ(b->ReceiveRows(), 0);
    // A start signal for an offer never accepted starts no download.
    offer.sender = alice->GetMyUserID();
    b->OnFileOffer(offer);
    ASSERT_EQ(b->ReceiveRows(), 1);
    offer.form = FileOfferForm::StartReceive;
    b->OnStartReceive(offer);
    EXPECT_EQ(b->ReceiveRecord(0).bState, CDlgFileTransfer::kRecvOffered);
    EXPECT_EQ(b->ReceiveRecord(0).nTaskID, 0);
    // A larger file than the disk can take is refused before a byte is written.
    offer.form = FileOfferForm::Offer;
    offer.transferId = "11111111-2222-3333-4444-555555555556";
    offer.size = 0xFFFFFFFFu;
    const std::string small = dir.Path() + "/small";
    fs::create_directories(small);
    g_clientSettings.receivePath = small;
    SetFreeSpaceProbe([](const std::string&) { return 1000ull * 1000 * 1000; });
    b->OnFileOffer(offer);
    b->SelectReceiveRow(1);
    b->OnAccept();
    SetFreeSpaceProbe(nullptr);
    EXPECT_EQ(b->ReceiveRecord(1).bState, CDlgFileTransfer::kRecvRefused);
    EXPECT_EQ(b->ReceiveStatus(1), Text("IDS_MES72"));
    EXPECT_TRUE(fs::is_empty(small));
    CDlgFileTransfer* a = alice->FileTransfer();
    // Answers for a row that does not exist, or from another member, change nothing.
    const std::string path = dir.Path() + "/f.txt";
    WriteRandomFile(path, 10, 1);
    const std::string id = Offer(path, {"bob"});
    a->OnFileAccepted(id.c_str(), carolId);
    a->OnFileRefused("00000000-0000-0000-0000-000000000000", bobId);
    EXPECT_EQ(a->SendRecord(0).bState, CDlgFileTransfer::kSendOffered);
    a->OnFileRefused(id.c_str(), bobId);
    a->OnFileAccepted(id.c_str(), bobId);  // too late
    EXPECT_EQ(a->SendRecord(0).bState, CDlgFileTransfer::kSendRefused);
    EXPECT_EQ(a->SendRecord(0).nTaskID, 0);
}

TEST_F(FileTransferPanel, StopsWithdrawalsAndLeavingEndTheRightRows)
{
    CDlgFileTransfer* a = alice->FileTransfer();
    CDlgFileTransfer* b = bob->FileTransfer();
    CDlgFileTransfer* c = carol->FileTransfer();
    const std::string path = dir.Path() + "/m.bin";
    WriteRandomFile(path, 3u * 1000 * 1000, 3);
    // The server holds uploads, so the transfers stay open while the test acts.
    room.files.HoldRequests(true);
    const std::string id = Offer(path, {"bob", "carol"}, true);
    ASSERT_EQ(a->SendRows(), 2);
    ASSERT_TRUE(WaitUntil([&] { return b->ReceiveRows() == 1 && c->ReceiveRows() == 1; }));
    for (CDlgFileTransfer* p : {b, c}) {
        p->SelectReceiveRow(0);
        p->OnAccept();
    }
    // Each acceptance holds its name in the receive folder until the file ends.
    const std::string bobFile = b->ReceivePath(0), carolFile = c->ReceivePath(0);
    EXPECT_TRUE(fs::exists(bobFile));
    EXPECT_TRUE(fs::exists(carolFile));
    ASSERT_TRUE(WaitUntil(
        [&] { return a->SendRecord(0).nTaskID != 0 && a->SendRecord(1).nTaskID == a->SendRecord(0).nTaskID; }));
    // Carol stops: her row ends, the shared upload goes on for bob.
    c->SelectReceiveRow(0);
    c->OnStopRecv();
    EXPECT_EQ(c->ReceiveStatus(0), Text("IDS_MES73"));
    EXPECT_FALSE(fs::exists(carolFile));
    const int carolRow = RowOf(a, id, false, "carol"), bobRow = RowOf(a, id, false, "bob");
    ASSERT_TRUE(WaitUntil([&] { return a->SendRecord(carolRow).bState == CDlgFileTransfer::kSendStopped; }));
    EXPECT_EQ(a->SendStatus(carolRow), Text("IDS_MES68"));
    EXPECT_NE(a->SendRecord(bobRow).nTaskID, 0);
    EXPECT_EQ(a->SendRecord(bobRow).bState, CDlgFileTransfer::kSendUploading);
    // Alice withdraws bob's: his row says so.
    a->SelectSendRow(bobRow);
    EXPECT_TRUE(a->Button(CDlgFileTransfer::kStopSendId)->isEnabled());
    a->OnStopSend();
    EXPECT_EQ(a->SendStatus(bobRow), Text("IDS_MES70"));
    EXPECT_FALSE(a->Button(CDlgFileTransfer::kStopSendId)->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return b->ReceiveRecord(0).bState == CDlgFileTransfer::kRecvWithdrawn; }));
    EXPECT_EQ(b->ReceiveStatus(0), Text("IDS_MES66"));
    EXPECT_FALSE(fs::exists(bobFile));
    room.files.HoldRequests(false);

    // A member who leaves ends the rows offered to him.
    const std::string second = Offer(path, {"carol"});
    const int row = RowOf(a, second, false, "carol");
    a->OnUserLeave(carolId);
    EXPECT_EQ(a->SendRecord(row).bState, CDlgFileTransfer::kSendEnded);
    EXPECT_EQ(a->SendStatus(row), Text("IDS_MES79"));
}

// A room without servers: what the window sends is recorded.
class FakeSend : public IFileSend {
public:
    struct Sent {
        WORD user;
        std::string id;
        std::string name;
        DWORD size;
        int form;  // offers 0..2; replies 10 + answer
    };
    void SendFileOffer(WORD userId, const char* transferId, const char* fileName, DWORD size, BYTE form) override
    {
        sent.push_back({userId, transferId, fileName, size, form});
    }
    void SendFileReply(WORD userId, const char* transferId, BYTE answer) override
    {
        sent.push_back({userId, transferId, "", 0, 10 + answer});
    }
    std::string MemberName(WORD userId) override
    {
        for (const auto& [id, name] : members)
            if (id == userId)
                return name;
        return std::string();
    }
    std::vector<std::pair<WORD, std::string>> OtherMembers() override { return members; }
    bool FileServer(std::string* address, WORD* port) override
    {
        if (serverPort == 0)
            return false;
        *address = "127.0.0.1";
        *port = serverPort;
        return true;
    }
    std::string ReceiveFolder() override { return folder; }
    DWORD FilePassword() override { return 9374; }

    std::vector<std::pair<WORD, std::string>> members;
    std::string folder;
    WORD serverPort = 0;  // 0: the room has no file server
    std::vector<Sent> sent;
};

// One member's window in a room whose file server is the reference server; ann and ben
// offer and receive through the FakeSend.
class PanelRoom {
protected:
    static constexpr WORD kAnn = 12, kBen = 16;
    static constexpr DWORD kPanelPassword = 9374;

    explicit PanelRoom(const char* language) : dir(language), m_language(language)
    {
        server.Start();
        send.folder = dir.Path() + "/in";
        send.serverPort = server.Port();
        send.members = {{kAnn, "ann"}, {kBen, "ben"}};
        panel.SetFileSend(&send);
    }

    // The file id bytes the panel makes of a transfer id.
    static qvfile::FileId IdBytes(const std::string& transferId)
    {
        GUID guid{};
        EXPECT_TRUE(StringToGuid(transferId.c_str(), &guid));
        qvfile::FileId id{};
        std::memcpy(id.data(), &guid, id.size());
        return id;
    }
    // An offer from a member, accepted: its row, whose file is reserved.
    int OfferAndAccept(const std::string& transferId, DWORD size, WORD from, const char* name)
    {
        FileOffer offer;
        offer.sender = from;
        offer.transferId = transferId;
        offer.size = size;
        offer.name = name;
        panel.OnFileOffer(offer);
        const int row = panel.ReceiveRows() - 1;
        panel.SelectReceiveRow(row);
        panel.OnAccept();
        EXPECT_TRUE(fs::exists(panel.ReceivePath(row))) << name;
        return row;
    }
    void Signal(const std::string& transferId, WORD from, FileOfferForm form)
    {
        FileOffer offer;
        offer.sender = from;
        offer.transferId = transferId;
        offer.form = form;
        if (form == FileOfferForm::StartReceive)
            panel.OnStartReceive(offer);
        else
            panel.OnOfferCancelled(offer);
    }
    // A send row for a file offered to a member.
    int AddSendRow(const std::string& transferId, const std::string& path, WORD to, const char* name)
    {
        ST_FILE_TRANS_ITEM item{};
        std::snprintf(item.szFileID, sizeof(item.szFileID), "%s", transferId.c_str());
        std::snprintf(item.szUserName, sizeof(item.szUserName), "%s", name);
        std::snprintf(item.szFileName, sizeof(item.szFileName), "%s", path.c_str());
        item.dwSize = static_cast<DWORD>(SizeOf(path));
        item.bState = CDlgFileTransfer::kSendOffered;
        item.wUserID = to;
        panel.AddSendRow(item, path);
        return panel.SendRows() - 1;
    }
    bool Sent(WORD user, const std::string& transferId, int form) const
    {
        for (const FakeSend::Sent& sent : send.sent)
            if (sent.user == user && sent.id == transferId && sent.form == form)
                return true;
        return false;
    }
    std::vector<std::string> ReceiveFolder() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(send.folder, error))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // A screenshot's name: what, and the language.
    std::string Shot(const char* what) const { return std::string(what) + (m_language == "English" ? "_en" : "_zh"); }

    logintest::ProgramDir dir;
    logintest::MessageCapture messages;
    CFileServer server;
    FakeSend send;
    CDlgFileTransfer panel{nullptr};

private:
    std::string m_language;
};

class SelectReceiver : public ::testing::TestWithParam<const char*>, protected PanelRoom {
protected:
    SelectReceiver() : PanelRoom(GetParam())
    {
        // Alone in the room until a test lets members in.
        send.members.clear();
        file = dir.Path() + "/季度报告.pdf";
        WriteRandomFile(file, 123456, 2);
        // Uploads wait for the server's answer: a row accepted stays uploading.
        server.HoldRequests(true);
        CDlgSelectReceiver::SetFileChooser([this](QWidget*) { return file; });
    }
    ~SelectReceiver() override
    {
        CDlgSelectReceiver::SetFileChooser(nullptr);
        server.HoldRequests(false);
    }

    std::vector<std::string> Listed(CDlgSelectReceiver& dialog)
    {
        std::vector<std::string> names;
        for (int i = 0; i < dialog.List()->count(); ++i)
            names.push_back(dialog.List()->item(i)->text().toStdString());
        return names;
    }
    void CheckAll(CDlgSelectReceiver& dialog)
    {
        for (int i = 0; i < dialog.List()->count(); ++i)
            dialog.List()->item(i)->setCheckState(Qt::Checked);
    }

    std::string file;
};

TEST_P(SelectReceiver, ListsGreatestNameFirstAndNeedsAChoice)
{
    EXPECT_TRUE(CDlgSelectReceiver::CompareNames("c", "b"));
    EXPECT_FALSE(CDlgSelectReceiver::CompareNames("a", "b"));
    // Bytes compare unsigned: a name in Chinese comes before a Latin one.
    EXPECT_TRUE(CDlgSelectReceiver::CompareNames("王", "z"));
    {
        CDlgSelectReceiver alone(&panel, send, nullptr);
        alone.Create();
        EXPECT_EQ(alone.List()->count(), 0);
        alone.OnOK();
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.texts[0], Text("IDS_QUVELAN") + "|" + Text("IDS_MES78"));
    }
    send.members = {{8, "b"}, {12, "a"}, {16, "c"}};
    CDlgSelectReceiver dialog(&panel, send, nullptr);
    dialog.Create();
    EXPECT_EQ(Listed(dialog), (std::vector<std::string>{"c", "b", "a"}));
    dialog.List()->item(0)->setCheckState(Qt::Checked);
    logintest::SaveShot(&dialog, QString::fromStdString(Shot("file_select_receiver")));
    // Cancelling the file choice closes the dialog without an offer.
    CDlgSelectReceiver::SetFileChooser([](QWidget*) { return std::string(); });
    dialog.OnOK();
    EXPECT_TRUE(send.sent.empty());
    EXPECT_EQ(panel.SendRows(), 0);
    EXPECT_EQ(dialog.result(), IDCANCEL);
}

TEST_P(SelectReceiver, EachCheckedMemberGetsTheOfferAndARowUnderOneId)
{
    send.members = {{8, "bob"}, {12, "carol"}, {16, "dave"}};
    CDlgSelectReceiver dialog(&panel, send, nullptr);
    dialog.Create();
    CheckAll(dialog);
    dialog.OnOK();
    ASSERT_EQ(send.sent.size(), 3u);
    for (const FakeSend::Sent& s : send.sent) {
        EXPECT_EQ(s.id, dialog.TransferId());
        EXPECT_EQ(s.name, "季度报告.pdf");
        EXPECT_EQ(s.size, 123456u);
        EXPECT_EQ(s.form, 0);
    }
    EXPECT_EQ(send.sent[0].user, 16);
    ASSERT_EQ(panel.SendRows(), 3);
    EXPECT_EQ(panel.SendList()->topLevelItem(0)->text(0).toStdString(), "季度报告.pdf");
    EXPECT_EQ(panel.SendList()->topLevelItem(0)->text(2).toStdString(), "123 k");
    EXPECT_EQ(panel.SendStatus(0), Text("IDS_MES82"));

    // With select all on: one offer to everybody, still a row for each.
    send.sent.clear();
    CDlgSelectReceiver everyone(&panel, send, nullptr);
    everyone.Create();
    everyone.OnSelectAll();
    EXPECT_TRUE(everyone.SelectAll()->isChecked());
    everyone.OnOK();
    ASSERT_EQ(send.sent.size(), 1u);
    EXPECT_EQ(send.sent[0].user, 0);
    EXPECT_EQ(panel.SendRows(), 6);
}

// The window in each state a user meets, for the screenshots.
TEST_P(SelectReceiver, TheWindowShowsSendingReceivingAndRefusal)
{
    send.members = {{8, "bob"}, {12, "carol"}};
    CDlgSelectReceiver dialog(&panel, send, nullptr);
    dialog.Create();
    CheckAll(dialog);
    dialog.OnOK();
    const std::string id = dialog.TransferId();
    panel.OnFileAccepted(id.c_str(), 8);
    EXPECT_EQ(panel.SendRecord(1).bState, CDlgFileTransfer::kSendUploading);
    panel.OnFileRefused(id.c_str(), 12);
    EXPECT_EQ(panel.SendStatus(0), Text("IDS_MES67"));
    panel.show();
    logintest::SaveShot(&panel, QString::fromStdString(Shot("file_panel_sending")));
    // The open-folder button is as wide as its place, its text clear of both ends.
    CSkinButton* open = panel.Button(CDlgFileTransfer::kOpenFolderId);
    EXPECT_EQ(open->geometry(), QRect(180, 32, 99, 22));
    const int textWidth = QFontMetrics(open->font()).horizontalAdvance(open->text());
    EXPECT_GE((open->width() - textWidth) / 2, 12) << open->text().toStdString() << " is " << textWidth << " wide";

    FileOffer offer;
    offer.sender = 8;
    offer.transferId = "5f0c3c1e-8b44-4f5e-9a51-2f7d8d1c0a11";
    offer.size = 2048000;
    offer.name = qv::Utf8ToGbk("会议纪要.docx");
    panel.OnFileOffer(offer);
    offer.transferId = "5f0c3c1e-8b44-4f5e-9a51-2f7d8d1c0a12";
    offer.name = "../../.bashrc";
    offer.sender = 12;
    panel.OnFileOffer(offer);
    ASSERT_EQ(panel.ReceiveRows(), 2);
    EXPECT_EQ(panel.ReceiveList()->topLevelItem(1)->text(0).toStdString(), "bashrc");
    panel.SelectReceiveRow(0);
    panel.OnAccept();
    EXPECT_EQ(panel.ReceiveStatus(0), Percent("IDS_MES74", 0));
    EXPECT_EQ(send.sent.back().form, 11);
    logintest::SaveShot(&panel, QString::fromStdString(Shot("file_panel_receiving")));
    panel.SelectReceiveRow(1);
    panel.OnRefuse();
    EXPECT_EQ(panel.ReceiveStatus(1), Text("IDS_MES72"));
    EXPECT_EQ(send.sent.back().form, 10);
    EXPECT_FALSE(panel.Button(CDlgFileTransfer::kAcceptId)->isEnabled());
    logintest::SaveShot(&panel, QString::fromStdString(Shot("file_panel_refused")));
    // A withdrawal of what this member accepted, and the sender leaving.
    offer.sender = 8;
    offer.transferId = "5f0c3c1e-8b44-4f5e-9a51-2f7d8d1c0a11";
    panel.OnOfferCancelled(offer);
    EXPECT_EQ(panel.ReceiveStatus(0), Text("IDS_MES66"));
    panel.OnUserLeave(8);
    EXPECT_EQ(panel.SendStatus(1), Text("IDS_MES79"));
    panel.hide();
}

INSTANTIATE_TEST_SUITE_P(Languages, SelectReceiver, ::testing::Values("English", "Simplified Chinese"));

// A file that does not arrive whole leaves nothing in the receive folder, and a send that
// cannot go on says why.
class FileEndings : public ::testing::TestWithParam<const char*>, protected PanelRoom {
protected:
    FileEndings() : PanelRoom(GetParam()) {}
};

TEST_P(FileEndings, WhatCannotArriveWholeLeavesNoFileAndEverySendThatCannotGoOnSaysWhy)
{
    // A download with no file server to fetch from.
    const std::string noServer = "0a1b2c3d-0000-4000-8000-000000000001";
    send.serverPort = 0;
    const int first = OfferAndAccept(noServer, 10, kAnn, "notes.txt");
    const std::string firstPath = panel.ReceivePath(first);
    Signal(noServer, kAnn, FileOfferForm::StartReceive);
    EXPECT_EQ(panel.ReceiveRecord(first).bState, CDlgFileTransfer::kRecvEnded);
    EXPECT_EQ(panel.ReceiveStatus(first), Text("IDS_MES80"));
    EXPECT_FALSE(fs::exists(firstPath));

    // Offered as 10 bytes, 20 MB on the server: nothing of it lands, and the sender hears
    // that it was stopped.
    send.serverPort = server.Port();
    const std::string oversized = "0a1b2c3d-0000-4000-8000-000000000002";
    server.PutFile(0, IdBytes(oversized), 1, kPanelPassword, std::string(20u * 1000 * 1000, 'x'));
    const int second = OfferAndAccept(oversized, 10, kBen, "small.txt");
    const std::string secondPath = panel.ReceivePath(second);
    Signal(oversized, kBen, FileOfferForm::StartReceive);
    ASSERT_TRUE(
        WaitUntil([&] { return panel.ReceiveRecord(second).bState == CDlgFileTransfer::kRecvEnded; }, kTransferWaitMs));
    EXPECT_EQ(panel.ReceiveStatus(second), Text("IDS_FILETOOLARGE"));
    EXPECT_FALSE(fs::exists(secondPath));
    EXPECT_TRUE(Sent(kBen, oversized, 10 + 2));
    EXPECT_TRUE(ReceiveFolder().empty()) << ::testing::PrintToString(ReceiveFolder());

    // A send accepted in a room without a file server ends at once; its receiver is told
    // the offer is withdrawn, so that he waits no more.
    const std::string path = dir.Path() + "/report.pdf";
    WriteRandomFile(path, 5000, 4);
    const std::string unsent = "0a1b2c3d-0000-4000-8000-000000000003";
    send.serverPort = 0;
    const int third = AddSendRow(unsent, path, kAnn, "ann");
    panel.OnFileAccepted(unsent.c_str(), kAnn);
    EXPECT_EQ(panel.SendRecord(third).bState, CDlgFileTransfer::kSendEnded);
    EXPECT_EQ(panel.SendStatus(third), Text("IDS_MES80"));
    EXPECT_TRUE(Sent(kAnn, unsent, 1));

    // An upload the server refuses every time ends as not sent.
    send.serverPort = server.Port();
    server.RefuseFile(1, true);
    const std::string refused = "0a1b2c3d-0000-4000-8000-000000000004";
    const int fourth = AddSendRow(refused, path, kBen, "ben");
    panel.OnFileAccepted(refused.c_str(), kBen);
    EXPECT_EQ(panel.SendRecord(fourth).bState, CDlgFileTransfer::kSendUploading);
    ASSERT_TRUE(
        WaitUntil([&] { return panel.SendRecord(fourth).bState == CDlgFileTransfer::kSendEnded; }, kTransferWaitMs));
    EXPECT_EQ(panel.SendStatus(fourth), Text("IDS_FILENOTSENT"));
    EXPECT_EQ(panel.SendRecord(fourth).nTaskID, 0);
    EXPECT_TRUE(Sent(kBen, refused, 1));
    EXPECT_FALSE(panel.Button(CDlgFileTransfer::kStopSendId)->isEnabled());
    server.RefuseFile(1, false);

    panel.show();
    logintest::SaveShot(&panel, QString::fromStdString(Shot("file_panel_endings")));
    panel.hide();
}

INSTANTIATE_TEST_SUITE_P(Languages, FileEndings, ::testing::Values("English", "Simplified Chinese"));

// Two downloads of one file that the sender is still uploading, each with part of it on
// disk: the one stopped here and the one its sender withdraws leave nothing behind.
class FilePartEndings : public ::testing::Test, protected PanelRoom {
protected:
    FilePartEndings() : PanelRoom("English") {}
};

TEST_F(FilePartEndings, StoppedAndWithdrawnDownloadsRemoveWhatArrived)
{
    constexpr DWORD kSize = 20u * 1000 * 1000;
    const std::string source = dir.Path() + "/video.bin";
    WriteRandomFile(source, kSize, 9);
    const std::string id = "0a1b2c3d-0000-4000-8000-000000000005";
    // The upload breaks after 8 MB and its resumption waits: the downloads have part of
    // the file and wait for the rest.
    server.SetStallMs(10 * 60 * 1000);
    server.BreakAfter(8u * 1000 * 1000, CFileServer::Side::Upload);
    server.HoldUploads(true, 1);
    const qvfile::FileId bytes = IdBytes(id);
    const char* files[] = {source.c_str()};
    const int upload = QuvlF_SendFile(0, bytes.data(), kPanelPassword, files, "127.0.0.1", server.Port(), 1, FALSE);
    ASSERT_GT(upload, 0);
    ASSERT_TRUE(WaitUntil([&] { return server.Held(0, bytes, 1) >= 8u * 1000 * 1000; }, kTransferWaitMs));
    const int stopped = OfferAndAccept(id, kSize, kAnn, "video.bin");
    const int withdrawn = OfferAndAccept(id, kSize, kBen, "video.bin");
    const std::string stoppedPath = panel.ReceivePath(stopped), withdrawnPath = panel.ReceivePath(withdrawn);
    Signal(id, kAnn, FileOfferForm::StartReceive);
    Signal(id, kBen, FileOfferForm::StartReceive);
    ASSERT_TRUE(WaitUntil([&] { return SizeOf(stoppedPath) > 0 && SizeOf(withdrawnPath) > 0; }, kTransferWaitMs));
    EXPECT_EQ(panel.ReceiveRecord(stopped).bState, CDlgFileTransfer::kRecvDownloading);

    panel.SelectReceiveRow(stopped);
    panel.OnStopRecv();
    EXPECT_EQ(panel.ReceiveStatus(stopped), Text("IDS_MES73"));
    EXPECT_TRUE(Sent(kAnn, id, 10 + 2));
    EXPECT_FALSE(fs::exists(stoppedPath));

    Signal(id, kBen, FileOfferForm::Withdrawn);
    EXPECT_EQ(panel.ReceiveStatus(withdrawn), Text("IDS_MES66"));
    EXPECT_FALSE(fs::exists(withdrawnPath));
    EXPECT_TRUE(ReceiveFolder().empty()) << ::testing::PrintToString(ReceiveFolder());

    // A late withdrawal of a file already stopped changes nothing.
    Signal(id, kAnn, FileOfferForm::Withdrawn);
    EXPECT_EQ(panel.ReceiveStatus(stopped), Text("IDS_MES73"));

    server.HoldUploads(false);
    QuvlF_StopSend(upload);
}

}  // namespace
