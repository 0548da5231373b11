// A file sent from one member to another through the file-transfer windows of two clients
// and the reference file server (its own process), against copying the same file over a
// loopback TCP socket into a file. The target: at least 0.7 of the copy's speed. The
// clients' CPU time (both windows and their transfers; the server is apart) is reported
// as a counter.
// Run from a Release tree: build-rel/bench/file_send_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "client/panels/ClientSettings.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/panels/DlgSelectReceiver.h"
#include "client/panels/IFileSend.h"
#include "client/room/FileRelay.h"
#include "filetransfer/bench/LoopbackCopy.h"
#include "platform/Paths.h"

extern char** environ;

namespace {

constexpr std::size_t kSize = 256u << 20;
constexpr WORD kAlice = 4, kBob = 8;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "file_send_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

const std::string& Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/qv-file-send-bench-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return folder;
}

const std::string& SourceFile()
{
    static const std::string path = [] {
        const std::string p = Folder() + "/source.bin";
        std::mt19937_64 random(7);
        std::vector<std::uint64_t> block((1 << 20) / 8);
        std::ofstream out(p, std::ios::binary);
        for (std::size_t written = 0; written < kSize; written += block.size() * 8) {
            for (auto& v : block)
                v = random();
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
        }
        return p;
    }();
    return path;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

WORD FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

bool CanConnect(WORD port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// The reference file server as its own program, so that its CPU is not the clients'.
class ServerProcess {
public:
    ServerProcess() : m_port(FreePort())
    {
        const std::string program = qv::GetExeDir() + "../bin/qvfileserver";
        const std::string port = std::to_string(m_port);
        const char* argv[] = {program.c_str(), port.c_str(), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
        for (int i = 0; m_pid > 0 && i < 500 && !CanConnect(m_port); ++i)
            usleep(10000);
    }
    ~ServerProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    bool Running() const { return m_pid > 0 && CanConnect(m_port); }
    WORD Port() const { return m_port; }

private:
    WORD m_port;
    pid_t m_pid = -1;
};

// Two members' windows wired to each other as the conference server would relay.
class Member : public IFileSend {
public:
    Member(WORD id, std::string name, WORD port) : m_id(id), m_name(std::move(name)), m_port(port) {}
    void Attach(Member* other, CDlgFileTransfer* panel)
    {
        m_other = other;
        m_panel = panel;
        panel->SetFileSend(this);
    }
    void SendFileOffer(WORD, const char* transferId, const char* fileName, DWORD size, BYTE form) override
    {
        const std::vector<BYTE> body =
            EncodeFileOffer(static_cast<FileOfferForm>(form), transferId, size, fileName ? fileName : "");
        FileOffer offer;
        DecodeFileOffer(m_id, body.data(), WORD(body.size()), &offer);
        CDlgFileTransfer* to = m_other->m_panel;
        switch (offer.form) {
        case FileOfferForm::Offer: to->OnFileOffer(offer); break;
        case FileOfferForm::Withdrawn: to->OnOfferCancelled(offer); break;
        case FileOfferForm::StartReceive: to->OnStartReceive(offer); break;
        }
    }
    void SendFileReply(WORD, const char* transferId, BYTE answer) override
    {
        if (answer == 1)
            m_other->m_panel->OnFileAccepted(transferId, m_id);
    }
    std::string MemberName(WORD userId) override { return userId == m_other->m_id ? m_other->m_name : ""; }
    std::vector<std::pair<WORD, std::string>> OtherMembers() override { return {{m_other->m_id, m_other->m_name}}; }
    bool FileServer(std::string* address, WORD* port) override
    {
        *address = "127.0.0.1";
        *port = m_port;
        return true;
    }
    std::string ReceiveFolder() override { return Folder() + "/in"; }
    DWORD FilePassword() override { return 9374; }

private:
    WORD m_id;
    std::string m_name;
    WORD m_port;
    Member* m_other = nullptr;
    CDlgFileTransfer* m_panel = nullptr;
};

void BM_SendFileBetweenTwoClients(benchmark::State& st)
{
    App();
    const std::string& source = SourceFile();
    double cpu = 0;
    for (auto _ : st) {
        st.PauseTiming();
        ServerProcess server;
        if (!server.Running()) {
            st.SkipWithError("qvfileserver did not start");
            break;
        }
        Member alice(kAlice, "alice", server.Port()), bob(kBob, "bob", server.Port());
        CDlgFileTransfer sender(nullptr), receiver(nullptr);
        alice.Attach(&bob, &sender);
        bob.Attach(&alice, &receiver);
        CDlgSelectReceiver::SetFileChooser([&](QWidget*) { return source; });
        st.ResumeTiming();
        const double cpuBefore = CpuSeconds();
        CDlgSelectReceiver dialog(&sender, alice, nullptr);
        dialog.Create();
        dialog.List()->item(0)->setCheckState(Qt::Checked);
        dialog.OnOK();
        receiver.SelectReceiveRow(0);
        receiver.OnAccept();
        while (receiver.ReceiveRecord(0).bState != CDlgFileTransfer::kRecvEnded)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        cpu += CpuSeconds() - cpuBefore;
        st.PauseTiming();
        const std::string landed = receiver.ReceivePath(0);
        std::ifstream in(landed, std::ios::binary | std::ios::ate);
        if (std::size_t(in.tellg()) != kSize)
            st.SkipWithError("the file arrived with another size");
        std::remove(landed.c_str());
        st.ResumeTiming();
    }
    CDlgSelectReceiver::SetFileChooser(nullptr);
    st.counters["client_cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(kSize));
}

// `cat file` into one end of a loopback TCP connection; the other end writes a file.
void BM_CatOverLoopbackSocketIntoFile(benchmark::State& st)
{
    const std::string& path = SourceFile();
    const std::string target = Folder() + "/cat.bin";
    for (auto _ : st) {
        if (qvbench::CatIntoLoopbackSocket(path, target) != kSize)
            st.SkipWithError("cat moved another size");
    }
    std::remove(target.c_str());
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(kSize));
}

BENCHMARK(BM_CatOverLoopbackSocketIntoFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_SendFileBetweenTwoClients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
