// Writes the seeds of the file transfer fuzz targets from the real message writers and
// picture encoders.
// Usage: make_file_seeds <filetransfer/fuzz/corpus> <testing/servers/file/fuzz/corpus>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "filetransfer/FileCmd.h"
#include "filetransfer/JpegCopy.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Truncates or creates the file and writes the bytes as they stand, so each seed holds exactly one
// writer's output.
void Write(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Fills a request with fixed conference 7, file id first byte 1 and password 99, so that only
// command, index, position and size differ between seeds. The extra value 5 is set only for the
// extended download command, the one form whose written bytes carry it.
qvfile::FileRequest Request(WORD cmd, WORD index, DWORD position, DWORD size)
{
    qvfile::FileRequest r;
    r.wCmd = cmd;
    r.ConfiD = 7;
    r.szFileId[0] = 1;
    r.wIndex = index;
    r.dwPosition = position;
    r.dwSize = size;
    r.dwFilepWd = 99;
    r.wExtra = cmd == CMD_FILE_CTOS_REQRECV_EX ? 5 : 0;
    return r;
}

// Joins the messages into one input with the fuzz input's chunk writer, so that the server target
// replays them in order as one connection.
Bytes Stream(const std::vector<Bytes>& messages)
{
    Bytes out;
    for (const Bytes& m : messages)
        qv::fuzz::PutChunk(out, m);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <filetransfer corpus> <file server corpus>\n", argv[0]);
        return 2;
    }
    // Client seeds go under file_message, picture seeds under picture_decode, and server seeds
    // under file_request of the second corpus.
    const std::string client = std::string(argv[1]) + "/file_message/";
    const std::string pictures = std::string(argv[1]) + "/picture_decode/";
    const std::string server = std::string(argv[2]) + "/file_request/";
    const BYTE data[5] = {1, 2, 3, 4, 5};
    // Each client seed is a single message from the real writers, including both request forms,
    // because the message fuzz target also reads every input as a request.
    Write(client + "send-result", qvfile::WriteSendResult(1, 0));
    Write(client + "send-status", qvfile::WriteSendStatus(1, 4096));
    Write(client + "recv-result", qvfile::WriteRecvResult(CMD_FILE_STOC_REQRECV_RESULT, 0, 1, 10));
    Write(client + "recv-result-ex", qvfile::WriteRecvResult(CMD_FILE_STOC_REQRECV_RESULT_EX, 0, 1, 10));
    Write(client + "data", qvfile::WriteData(data, 5));
    Write(client + "eof", qvfile::WriteEof(1, 10));
    Write(client + "request", qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQSEND, 1, 0, 10)));
    Write(client + "request-ex", qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQRECV_EX, 1, 0, 0)));

    // Announces 10 bytes and sends two 5-byte data messages, so the upload ends exactly at its
    // size.
    Write(server + "upload", Stream({qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQSEND, 2, 0, 10)),
                                     qvfile::WriteData(data, 5), qvfile::WriteData(data, 5)}));
    // Same data against an announced size of 6, so the second message runs 4 bytes past the total.
    Write(server + "upload-past-size", Stream({qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQSEND, 2, 0, 6)),
                                               qvfile::WriteData(data, 5), qvfile::WriteData(data, 5)}));
    // Asks for file 1 from position 12000, then ends it with an end of file at 20000.
    Write(server + "download-resume",
          Stream({qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQRECV, 1, 12000, 0)), qvfile::WriteEof(1, 20000)}));
    Write(server + "download-ex", Stream({qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQRECV_EX, 1, 0, 0))}));
    // Data with no request before it.
    Write(server + "data-first", Stream({qvfile::WriteData(data, 5)}));

    // A 3 by 2 picture needs 3 × 2 × 3 = 18 RGB bytes; all are 0x80, and the JPEG encoder writes
    // it to a file.
    qvfile::RgbPicture p;
    p.width = 3;
    p.height = 2;
    p.rgb.assign(18, 0x80);
    const std::string jpeg = pictures + "tiny.jpg";
    qvfile::WriteJpeg(p, jpeg);
    // Literal bytes written unchanged, giving the decoder's non-JPEG readers a seed each beside
    // the encoded JPEG.
    const Bytes bmp = {'B', 'M', 62, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0,
                       0,   1,   0,  0, 0, 1, 0, 24, 0, 0, 0,  0, 0, 8, 0,  0, 0, 0, 0, 0, 0,
                       0,   0,   0,  0, 0, 0, 0, 0,  0, 0, 0,  0, 1, 2, 3,  4, 5, 6, 0, 0};
    Write(pictures + "tiny.bmp", bmp);
    const Bytes gif = {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    0,    0, 255, 255,
                       255, 0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, 0x3B};
    Write(pictures + "tiny.gif", gif);
    const Bytes png = {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,    0,    0,    0x0D, 'I',  'H',
                       'D',  'R',  0,    0,    0,    1,    0,    0,    0,    1,    8,    2,    0,    0,
                       0,    0x90, 0x77, 0x53, 0xDE, 0,    0,    0,    0x0C, 'I',  'D',  'A',  'T',  0x08,
                       0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D,
                       0xB0, 0,    0,    0,    0,    'I',  'E',  'N',  'D',  0xAE, 0x42, 0x60, 0x82};
    Write(pictures + "tiny.png", png);
    return 0;
}
