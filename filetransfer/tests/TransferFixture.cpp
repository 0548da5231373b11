/*
 * Shared helpers and the TransferTest fixture. Bytes gives the same pseudo-random content for the
 * same seed, so tests rebuild expected data instead of storing it, and Sha256 compares large
 * contents by digest. SetUp creates a private temporary folder and a file id, then starts the
 * reference server; TearDown stops the server before deleting the folder. HangingPort keeps a
 * listener's queue occupied so that connects to it stay pending.
 */
#include "filetransfer/tests/TransferFixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>

namespace fttest {

std::string Bytes(std::size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = char(gen() & 0xFF);
    return out;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened yields an empty string.
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string Sha256(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < length; ++i) {
        // Two hex digits per digest byte plus the terminator fit in three chars; SHA-256 gives 32
        // bytes, so 64 characters.
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

std::string RunOutput(const std::string& command)
{
    std::string out;
    // The command goes through the shell, so callers quote paths themselves; a popen failure
    // returns an empty string.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

HangingPort::HangingPort()
{
    // The listener gets backlog 0, then four non-blocking connects that nothing ever accepts
    // occupy its queue. Being non-blocking, they do not stall this constructor.
    listen(Fd(), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(Port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 4; ++i) {
        const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        m_fillers.push_back(c);
    }
}

HangingPort::~HangingPort()
{
    for (int c : m_fillers)
        close(c);
}

void TransferTest::SetUp()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qvft-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so afterwards the string holds the created
    // folder's name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern + "/";
    static unsigned counter = 0;
    std::random_device rd;
    for (auto& b : m_id)
        b = BYTE(rd());
    // The first byte counts tests in this process and wraps after 255, so two tests of one run
    // differ in their id even if the random bytes match.
    m_id[0] = BYTE(++counter);
    ASSERT_TRUE(m_server.Start());
}

void TransferTest::TearDown()
{
    m_server.Stop();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

std::vector<int> TransferTest::Requests(WORD cmd) const
{
    std::vector<int> out;
    for (const auto& e : m_server.Events())
        if (e.wCmd == cmd)
            out.push_back(e.wIndex);
    return out;
}

}  // namespace fttest
