// A file sent from one member to another through the file-transfer windows of two clients
// and the reference file server (its own process), against copying the same file over a
// loopback TCP socket into a file. The target: at least 0.7 of the copy's speed (the
// counter vs_cat: the copy's median time over this run's). A run's time ends when the file
// is whole on the receiver's disk (its download closed it at full size); the receiver's row
// shows it at its next 100 ms poll, which row_s and vs_cat_row include. start_s: when the
// sender's window, polling its upload every 100 ms, told the receiver to start downloading.
// The clients' CPU time is reported as counters (the server is apart): client_cpu_s for the
// whole process, upload_cpu_s and download_cpu_s for the transfer tasks' threads, ui_cpu_s
// for the UI thread that runs both windows.
// Run from a Release tree: build-rel/bench/file_send_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <random>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
#include "testing/servers/file/LoopbackPort.h"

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
        // The folder (256 MiB of source) goes when the run ends; registered once the
        // folder's name exists, so it is still there then.
        std::atexit([] { std::filesystem::remove_all(Folder()); });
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

// The copy's times, which the transfer is compared with.
std::vector<double>& CatSeconds()
{
    static std::vector<double> times;
    return times;
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of this process's threads whose name starts with prefix, by thread, as
// /proc shows them now. The transfer tasks name their threads "qvf-send..." and
// "qvf-recv...".
void SampleThreads(const std::string& prefix, std::map<int, double>* seconds)
{
    const long ticks = sysconf(_SC_CLK_TCK);
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0)
            continue;
        std::ifstream statFile("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos ||
            stat.compare(open + 1, prefix.size(), prefix) != 0)
            continue;
        // After the name: state, then fields 4..13, utime (14) and stime (15).
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stoull(field);
            else if (i == 15)
                stime = std::stoull(field);
        }
        (*seconds)[tid] = double(utime + stime) / double(ticks);
    }
    closedir(dir);
}

// Tells when a file of the given size is closed after writing in a folder: the receiving
// task closes its file once the last byte is written.
class LandingWatch {
public:
    LandingWatch(const std::string& folder, std::size_t size)
        : m_folder(folder), m_size(size), m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        std::filesystem::create_directories(folder);
        if (m_fd >= 0 && inotify_add_watch(m_fd, folder.c_str(), IN_CLOSE_WRITE) >= 0) {
            m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Collect(); });
        }
    }
    ~LandingWatch()
    {
        m_notifier.reset();
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Watching() const { return m_notifier != nullptr; }
    void Arm() { m_landed.reset(); }
    const std::optional<std::chrono::steady_clock::time_point>& Landed() const { return m_landed; }
    void Collect()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                struct stat info {};
                if (!m_landed && event->len > 0 && stat((m_folder + "/" + event->name).c_str(), &info) == 0 &&
                    std::size_t(info.st_size) == m_size)
                    m_landed = std::chrono::steady_clock::now();
                p += sizeof(inotify_event) + event->len;
            }
        }
    }

private:
    std::string m_folder;
    std::size_t m_size;
    int m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::optional<std::chrono::steady_clock::time_point> m_landed;
};

double Sum(const std::map<int, double>& seconds)
{
    double total = 0;
    for (const auto& [tid, s] : seconds)
        total += s;
    return total;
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
    ServerProcess() : m_port(CLoopbackPort::Free())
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
        case FileOfferForm::StartReceive:
            m_startSignal = std::chrono::steady_clock::now();
            to->OnStartReceive(offer);
            break;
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
    // When this member's window told the other to start downloading.
    std::chrono::steady_clock::time_point StartSignal() const { return m_startSignal; }
    DWORD FilePassword() override { return 9374; }

private:
    WORD m_id;
    std::string m_name;
    WORD m_port;
    Member* m_other = nullptr;
    CDlgFileTransfer* m_panel = nullptr;
    std::chrono::steady_clock::time_point m_startSignal;
};

void BM_SendFileBetweenTwoClients(benchmark::State& st)
{
    App();
    const std::string& source = SourceFile();
    double cpu = 0, ui = 0, rowSeconds = 0, landedSeconds = 0, startSeconds = 0;
    LandingWatch landing(Folder() + "/in", kSize);
    if (!landing.Watching()) {
        st.SkipWithError("cannot watch the receive folder");
        return;
    }
    std::map<int, double> upload, download;
    // The task threads are looked at while they run; what one spends after its last look
    // (at most a sampling period) is missing from its side.
    QTimer sampler;
    sampler.setInterval(20);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        SampleThreads("qvf-send", &upload);
        SampleThreads("qvf-recv", &download);
    });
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
        landing.Arm();
        st.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = CpuSeconds(RUSAGE_SELF), uiBefore = CpuSeconds(RUSAGE_THREAD);
        sampler.start();
        CDlgSelectReceiver dialog(&sender, alice, nullptr);
        dialog.Create();
        dialog.List()->item(0)->setCheckState(Qt::Checked);
        dialog.OnOK();
        receiver.SelectReceiveRow(0);
        receiver.OnAccept();
        // The windows poll their transfers every 100 ms: there is always an event to wait for.
        while (receiver.ReceiveRecord(0).bState != CDlgFileTransfer::kRecvEnded)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        sampler.stop();
        cpu += CpuSeconds(RUSAGE_SELF) - cpuBefore;
        ui += CpuSeconds(RUSAGE_THREAD) - uiBefore;
        const auto rowEnded = std::chrono::steady_clock::now();
        // An event still unread would be timed late, never early.
        landing.Collect();
        const double landed = std::chrono::duration<double>(landing.Landed().value_or(rowEnded) - start).count();
        st.SetIterationTime(landed);
        landedSeconds += landed;
        rowSeconds += std::chrono::duration<double>(rowEnded - start).count();
        startSeconds += std::chrono::duration<double>(alice.StartSignal() - start).count();
        if (!landing.Landed())
            st.SkipWithError("the landing of the file was not seen");
        const std::string path = receiver.ReceivePath(0);
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (std::size_t(in.tellg()) != kSize)
            st.SkipWithError("the file arrived with another size");
        std::remove(path.c_str());
    }
    CDlgSelectReceiver::SetFileChooser(nullptr);
    std::vector<double> cat = CatSeconds();
    if (!cat.empty() && landedSeconds > 0 && rowSeconds > 0) {
        std::nth_element(cat.begin(), cat.begin() + std::ptrdiff_t(cat.size() / 2), cat.end());
        const double catMedian = cat[cat.size() / 2];
        st.counters["vs_cat"] = catMedian / (landedSeconds / double(st.iterations()));
        st.counters["vs_cat_row"] = catMedian / (rowSeconds / double(st.iterations()));
    }
    st.counters["row_s"] = benchmark::Counter(rowSeconds, benchmark::Counter::kAvgIterations);
    st.counters["start_s"] = benchmark::Counter(startSeconds, benchmark::Counter::kAvgIterations);
    st.counters["client_cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    st.counters["upload_cpu_s"] = benchmark::Counter(Sum(upload), benchmark::Counter::kAvgIterations);
    st.counters["download_cpu_s"] = benchmark::Counter(Sum(download), benchmark::Counter::kAvgIterations);
    st.counters["ui_cpu_s"] = benchmark::Counter(ui, benchmark::Counter::kAvgIterations);
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(kSize));
}

// `cat file` into one end of a loopback TCP connection; the other end writes a file.
void BM_CatOverLoopbackSocketIntoFile(benchmark::State& st)
{
    const std::string& path = SourceFile();
    const std::string target = Folder() + "/cat.bin";
    for (auto _ : st) {
        const auto start = std::chrono::steady_clock::now();
        if (qvbench::CatIntoLoopbackSocket(path, target) != kSize)
            st.SkipWithError("cat moved another size");
        CatSeconds().push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::remove(target.c_str());
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(kSize));
}

double Min(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Five single runs each, with the min beside the mean and median.
BENCHMARK(BM_CatOverLoopbackSocketIntoFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", Min);
BENCHMARK(BM_SendFileBetweenTwoClients)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", Min);

}  // namespace

BENCHMARK_MAIN();
