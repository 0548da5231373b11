// The messages byte for byte, and the reader's checks on what arrives.

#include <gtest/gtest.h>

#include <vector>

#include "filetransfer/FileCmd.h"

using namespace qvfile;

namespace {

// Each int becomes one BYTE, so literal tables compare directly with the writers' output.
std::vector<BYTE> Hex(std::initializer_list<int> bytes)
{
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// Sixteen distinct bytes 0xA0 to 0xAF, so a misplaced or reversed id byte shows in the comparison.
FileId SampleId()
{
    FileId id{};
    for (int i = 0; i < 16; ++i)
        id[i] = BYTE(0xA0 + i);
    return id;
}

}  // namespace

TEST(FileCmd, UploadRequestIs38BytesAtTheirOffsets)
{
    FileRequest r;
    r.wCmd = CMD_FILE_CTOS_REQSEND;
    r.ConfiD = 0x01020304;
    r.szFileId = SampleId();
    r.wIndex = 3;
    r.dwPosition = 4096;
    r.dwSize = 0x00012345;
    r.dwFilepWd = 0xCAFEBABE;
    // Fields sit low byte first: ConfiD at 4, the id at 8, index at 24, position at 26 (4096 gives
    // 00 10 00 00), size at 30 and password at 34, 38 bytes in all.
    const std::vector<BYTE> expected =
        Hex({0x01, 0x13, 0x01, 0x99, 0x04, 0x03, 0x02, 0x01, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4,
             0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0x03, 0x00,
             0x00, 0x10, 0x00, 0x00, 0x45, 0x23, 0x01, 0x00, 0xBE, 0xBA, 0xFE, 0xCA});
    EXPECT_EQ(WriteRequest(r), expected);
}

TEST(FileCmd, DownloadRequestsKeepTheReservedFieldZeroAndTheExtendedOneAddsTheValue)
{
    FileRequest r;
    r.wCmd = CMD_FILE_CTOS_REQRECV;
    r.ConfiD = 9;
    r.wIndex = 1;
    r.dwPosition = 1000;
    r.dwFilepWd = 5;
    std::vector<BYTE> plain = WriteRequest(r);
    ASSERT_EQ(plain.size(), 38u);
    EXPECT_EQ(plain[0], 0x03);
    EXPECT_EQ(plain[1], 0x13);
    // Position 1000 is 0x3E8, written E8 03 00 00 at offset 26. The four bytes after it are zero
    // here.
    EXPECT_EQ(Hex({plain[26], plain[27], plain[28], plain[29]}), Hex({0xE8, 0x03, 0, 0}));
    EXPECT_EQ(Hex({plain[30], plain[31], plain[32], plain[33]}), Hex({0, 0, 0, 0}));

    r.wCmd = CMD_FILE_CTOS_REQRECV_EX;
    r.wExtra = 0x1234;
    std::vector<BYTE> ex = WriteRequest(r);
    ASSERT_EQ(ex.size(), 40u);
    EXPECT_EQ(Hex({ex[0], ex[1]}), Hex({0x01, 0x14}));
    // The extended request keeps the plain one's 36 bytes after the command and appends wExtra low
    // byte first at offset 38, giving 40 bytes.
    EXPECT_EQ(std::vector<BYTE>(ex.begin() + 2, ex.begin() + 38), std::vector<BYTE>(plain.begin() + 2, plain.end()));
    EXPECT_EQ(Hex({ex[38], ex[39]}), Hex({0x34, 0x12}));

    FileRequest back;
    ASSERT_TRUE(ReadRequest(ex.data(), ex.size(), back));
    EXPECT_EQ(back.wExtra, 0x1234);
    // The reader takes only a whole request: 39 of 40 extended bytes and 37 of 38 plain bytes are
    // both refused.
    EXPECT_FALSE(ReadRequest(ex.data(), 39, back));
    EXPECT_TRUE(ReadRequest(plain.data(), 38, back));
    EXPECT_FALSE(ReadRequest(plain.data(), 37, back));
}

TEST(FileCmd, ResultsStatusAndEndOfFileLayouts)
{
    EXPECT_EQ(WriteSendResult(2, 0), Hex({0x01, 0x23, 0x01, 0x99, 0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(WriteSendStatus(2, 4096), Hex({0x04, 0x23, 0x02, 0x00, 0x00, 0x10, 0x00, 0x00}));
    // Result and index in the opposite order of the upload result.
    EXPECT_EQ(WriteRecvResult(CMD_FILE_STOC_REQRECV_RESULT, 1, 2, 70000),
              Hex({0x03, 0x23, 0x01, 0x99, 0x01, 0x00, 0x02, 0x00, 0x70, 0x11, 0x01, 0x00}));
    // 8187 is 0x1FFB, written FB 1F 00 00 after the index.
    EXPECT_EQ(WriteEof(1, 8187), Hex({0x01, 0x20, 0x01, 0x00, 0xFB, 0x1F, 0x00, 0x00}));
}

TEST(FileCmd, DataMessageCarriesAtMost8186Bytes)
{
    std::vector<BYTE> payload(kMaxData, 0x5A);
    const std::vector<BYTE> m = WriteData(payload.data(), payload.size());
    // 4 header bytes plus kMaxData payload bytes make 8190. The length 8186 is 0x1FFA, written FA
    // 1F.
    ASSERT_EQ(m.size(), 8190u);
    EXPECT_EQ(Hex({m[0], m[1], m[2], m[3]}), Hex({0x00, 0x20, 0xFA, 0x1F}));
    FileMessage read;
    ASSERT_EQ(ReadMessage(m.data(), m.size(), read), ReadResult::Ok);
    EXPECT_EQ(read.wDataLen, kMaxData);
    // The payload is not copied: pData points 4 bytes into the buffer that was read.
    EXPECT_EQ(read.pData, m.data() + 4);
}

TEST(FileCmd, ReaderRefusesWhatIsShortOrInconsistent)
{
    // Each case cuts a writer's output to a given length. Too few bytes give Short, and a data
    // message whose length disagrees with its header gives BadLength.
    const std::vector<BYTE> data = WriteData(reinterpret_cast<const BYTE*>("abcdef"), 6);
    const std::vector<BYTE> recvResult = WriteRecvResult(CMD_FILE_STOC_REQRECV_RESULT_EX, 0, 1, 10);
    const std::vector<BYTE> sendResult = WriteSendResult(1, 0);
    const std::vector<BYTE> eof = WriteEof(1, 10);
    // A data message with an empty payload is only the 4-byte head, and the reader treats it as
    // Short.
    const std::vector<BYTE> empty = WriteData(nullptr, 0);
    struct Case {
        const char* what;
        const std::vector<BYTE>* bytes;
        std::size_t length;
        ReadResult expected;
    } cases[] = {
        {"whole data", &data, data.size(), ReadResult::Ok},
        {"data cut short", &data, data.size() - 1, ReadResult::BadLength},
        {"data head only", &empty, empty.size(), ReadResult::Short},
        {"download result of 12", &recvResult, 12, ReadResult::Ok},
        {"download result of 11", &recvResult, 11, ReadResult::Short},
        {"download result of 8", &recvResult, 8, ReadResult::Short},
        {"upload result of 8", &sendResult, 8, ReadResult::Ok},
        {"upload result of 7", &sendResult, 7, ReadResult::Short},
        {"end of file of 7", &eof, 7, ReadResult::Short},
        {"one byte", &eof, 1, ReadResult::Short},
    };
    for (const Case& c : cases) {
        FileMessage m;
        EXPECT_EQ(ReadMessage(c.bytes->data(), c.length, m), c.expected) << c.what;
    }
    // One byte beyond the announced data length is also BadLength, so data messages must match
    // their header exactly.
    std::vector<BYTE> longer = data;
    longer.push_back(0);
    FileMessage m;
    EXPECT_EQ(ReadMessage(longer.data(), longer.size(), m), ReadResult::BadLength);
    const std::vector<BYTE> other = Hex({0x77, 0x77, 0, 0});
    // An unknown command is reported as Unknown but still sets wCmd, here 77 77 read as 0x7777.
    EXPECT_EQ(ReadMessage(other.data(), other.size(), m), ReadResult::Unknown);
    EXPECT_EQ(m.wCmd, 0x7777);
}

TEST(FileCmd, GuidTextBecomesTheGuidsMemoryBytes)
{
    FileId id{};
    ASSERT_TRUE(FileIdFromGuidText("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", id));
    // The first group's four bytes and the second and third groups' two bytes each are stored
    // reversed. The last eight bytes keep text order, for example 0F1E2D3C becomes 3C 2D 1E 0F.
    const FileId expected = {0x3C, 0x2D, 0x1E, 0x0F, 0x5A, 0x4B, 0x78, 0x69,
                             0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};
    EXPECT_EQ(id, expected);
    FileId braced{};
    ASSERT_TRUE(FileIdFromGuidText("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}", braced));
    EXPECT_EQ(braced, expected);
    // Writing back gives lowercase text without braces, whatever case or braces were read.
    EXPECT_EQ(GuidTextFromFileId(id), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");

    FileId untouched = expected;
    // Rejected inputs are empty, a single non-hex char, one digit short, an underscore for a
    // hyphen, a non-hex last digit, and an unclosed brace. None of them may touch the id.
    for (const char* bad : {"", "g", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F", "0F1E2D3C-4B5A-6978-8796_A5B4C3D2E1F0",
                            "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1FG", "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"}) {
        EXPECT_FALSE(FileIdFromGuidText(bad, untouched)) << bad;
        EXPECT_EQ(untouched, expected);
    }
    EXPECT_FALSE(FileIdFromGuidText(nullptr, untouched));
}
