#pragma once
// A reference file server on loopback and a fresh folder for each transfer test, with
// helpers to make files and compare them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filetransfer/FileCmd.h"
#include "testing/servers/file/FileServer.h"
#include "testing/servers/file/LoopbackPort.h"

namespace fttest {

constexpr DWORD kConf = 4711;
constexpr DWORD kPassword = 0x5EC2E7;

std::string Bytes(std::size_t size, unsigned seed);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
std::string Sha256(const std::string& bytes);
// Runs a program with arguments, returns its standard output (empty on failure).
std::string RunOutput(const std::string& command);

// A loopback port where nobody listens.
using DeadPort = CLoopbackPort;

// A listener whose queue is full: a connect to it hangs until the system gives up.
class HangingPort : public CLoopbackPort {
public:
    HangingPort();
    ~HangingPort();

private:
    std::vector<int> m_fillers;
};

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return m_dir + name; }
    // A file id of its own for every test.
    const qvfile::FileId& Id() const { return m_id; }
    // The wire indexes of the requests of one kind the server has seen, in order.
    std::vector<int> Requests(WORD cmd) const;

    CFileServer m_server;
    std::string m_dir;
    qvfile::FileId m_id{};
};

}  // namespace fttest
