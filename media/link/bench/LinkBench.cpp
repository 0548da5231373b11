// The data link's receive path: cost per datagram of the batched receive into reusable
// records, beside the former way (a wait and a read per datagram, a packet object and two
// copies each) and a bare recvmmsg loop as the floor; and the CPU an idle linked stream
// thread uses, beside the former 10 ms wait loop.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "media/link/StreamControl.h"
#include "media/link/UdpSocket.h"

namespace {

constexpr int kDatagram = 1000;  // a video fragment's size
constexpr int kBurst = 63;       // three receive batches

int LoopbackSocket(WORD* port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int size = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

// Sends a burst of datagrams to port on loopback, in one system call.
class Sender {
public:
    explicit Sender(WORD port) : m_payload(kDatagram, 0x5A)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        m_to.sin_family = AF_INET;
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_to.sin_port = htons(port);
        m_payload[0] = 3;
        m_iov = iovec{m_payload.data(), m_payload.size()};
        for (auto& m : m_messages) {
            m = mmsghdr{};
            m.msg_hdr.msg_name = &m_to;
            m.msg_hdr.msg_namelen = sizeof m_to;
            m.msg_hdr.msg_iov = &m_iov;
            m.msg_hdr.msg_iovlen = 1;
        }
    }
    ~Sender() { close(m_fd); }
    void Burst() { sendmmsg(m_fd, m_messages, kBurst, 0); }

private:
    int m_fd = -1;
    sockaddr_in m_to{};
    std::vector<BYTE> m_payload;
    iovec m_iov{};
    mmsghdr m_messages[kBurst];
};

// The former receive: per datagram a 100 us wait and a read into one buffer, then a new
// packet object holding a copy, queued under a lock; the reader takes and deletes it.
struct OldPacket {
    DWORD dwAddr = 0;
    WORD wPort = 0;
    std::vector<BYTE> data;
    int nLength = 0;
};

class OldReceiver {
public:
    explicit OldReceiver(int fd) : m_fd(fd) {}
    int Receive(int waitMs)
    {
        int queued = 0;
        for (int round = 0; round < CUdpSocket::kMaxPerReceive; ++round) {
            pollfd p{m_fd, POLLIN, 0};
            timespec limit{0, 100000};
            if (round == 0 && waitMs > 0)
                limit = timespec{waitMs / 1000, (waitMs % 1000) * 1000000L};
            if (ppoll(&p, 1, &limit, nullptr) <= 0 || !(p.revents & POLLIN))
                break;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(m_fd, m_buffer, sizeof m_buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0 || n > CUdpSocket::kRecvBuffer)
                break;
            auto* packet = new OldPacket;
            packet->dwAddr = ntohl(from.sin_addr.s_addr);
            packet->wPort = ntohs(from.sin_port);
            packet->data.assign(m_buffer, m_buffer + n);
            packet->nLength = static_cast<int>(n);
            std::lock_guard<std::mutex> guard(m_lock);
            m_packets.push_back(packet);
            ++queued;
        }
        return queued;
    }
    OldPacket* GetPacket()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_packets.empty())
            return nullptr;
        OldPacket* p = m_packets.front();
        m_packets.pop_front();
        return p;
    }

private:
    int m_fd;
    BYTE m_buffer[CUdpSocket::kRecvBuffer] = {};
    std::mutex m_lock;
    std::deque<OldPacket*> m_packets;
};

// What the stream thread does with a packet: hands its bytes on; here, a checksum.
inline void Consume(const BYTE* data, int length, unsigned& sum)
{
    sum += data[0] + data[length - 1];
}

// One burst per iteration, sent untimed; receiveSome takes what it can and returns how
// many datagrams it handed on.
template <typename ReceiveSome>
void RunBursts(benchmark::State& state, WORD port, ReceiveSome receiveSome)
{
    Sender sender(port);
    unsigned sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sender.Burst();
        state.ResumeTiming();
        for (int got = 0; got < kBurst;)
            got += receiveSome(sum);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void BM_ReceiveFormerWay(benchmark::State& state)
{
    WORD port;
    int fd = LoopbackSocket(&port);
    OldReceiver receiver(fd);
    RunBursts(state, port, [&](unsigned& sum) {
        int got = 0;
        receiver.Receive(10);
        while (OldPacket* p = receiver.GetPacket()) {
            Consume(p->data.data(), p->nLength, sum);
            delete p;
            ++got;
        }
        return got;
    });
    close(fd);
}

void BM_ReceiveBatched(benchmark::State& state)
{
    CUdpSocket udp;
    RunBursts(state, udp.Bind(0, 1, "127.0.0.1"), [&](unsigned& sum) {
        int got = 0;
        if (udp.Receive() == 0)
            udp.Wait(-1, 10);
        while (ST_UDP_PACKET* p = udp.GetPacket()) {
            Consume(p->Data(), p->nLength, sum);
            udp.FreePacket(p);
            ++got;
        }
        return got;
    });
}

// The floor: recvmmsg straight into fixed buffers, nothing else.
void BM_ReceiveBareRecvmmsg(benchmark::State& state)
{
    WORD port;
    int fd = LoopbackSocket(&port);
    constexpr int kBatch = CUdpSocket::kMaxPerReceive;
    static BYTE buffers[kBatch][CUdpSocket::kRecvBuffer];
    mmsghdr messages[kBatch];
    iovec vectors[kBatch];
    sockaddr_in sources[kBatch];
    RunBursts(state, port, [&](unsigned& sum) {
        for (int i = 0; i < kBatch; ++i) {
            vectors[i] = iovec{buffers[i], sizeof buffers[i]};
            messages[i] = mmsghdr{};
            messages[i].msg_hdr.msg_name = &sources[i];
            messages[i].msg_hdr.msg_namelen = sizeof sources[i];
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        int n = recvmmsg(fd, messages, kBatch, MSG_WAITFORONE, nullptr);
        for (int i = 0; i < n; ++i)
            Consume(buffers[i], static_cast<int>(messages[i].msg_len), sum);
        return n > 0 ? n : 0;
    });
    close(fd);
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

constexpr int kIdleSeconds = 5;

// CPU of the process while the main thread sleeps and only the link thread could run.
void ReportIdleCpu(benchmark::State& state)
{
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    const double used = ProcessCpuSeconds() - before;
    state.counters["cpu_percent_of_core"] = used / kIdleSeconds * 100.0;
}

class NullSink : public IMediaStreamSink {
public:
    BOOL Send(const BYTE*, int) override { return TRUE; }
    void OnLinkResult(BOOL bUdp) override { linked = bUdp == TRUE; }
    void OnVideoPacket(const BYTE*, int) override {}
    void OnAudioPacket(const BYTE*, int) override {}
    void OnAudioReport(const BYTE*, int) override {}
    std::atomic<bool> linked{false};
};

// A real link to a loopback "server" that answers the probe and then stays quiet.
void BM_IdleLinkedStreamThreadCpu(benchmark::State& state)
{
    WORD serverPort;
    int server = LoopbackSocket(&serverPort);
    NullSink sink;
    CStreamControl link;
    ST_STREAM_OPTIONS options;
    options.wBasePort = 0;
    options.nPortTries = 1;
    options.strBindAddress = "127.0.0.1";
    link.SetOptions(options);
    link.SetSink(&sink);
    const WORD ports[] = {serverPort, 0};
    link.ConnectStreamServer(0x104, "127.0.0.1", ports);
    BYTE probe[16];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(server, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&from), &len);
    sendto(server, probe, static_cast<size_t>(n > 0 ? n : 0), 0, reinterpret_cast<sockaddr*>(&from), len);
    while (!sink.linked)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (auto _ : state)
        ReportIdleCpu(state);
    link.DeconnectStreamServer();
    close(server);
}

// The former linked loop: a 10 ms wait for a datagram and a clock check, over and over.
void BM_IdleFormerWaitLoopCpu(benchmark::State& state)
{
    WORD port;
    int fd = LoopbackSocket(&port);
    OldReceiver receiver(fd);
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!stop) {
            benchmark::DoNotOptimize(qv::DefaultClock().TickMs());
            receiver.Receive(10);
            while (OldPacket* p = receiver.GetPacket())
                delete p;
        }
    });
    for (auto _ : state)
        ReportIdleCpu(state);
    stop = true;
    loop.join();
    close(fd);
}

}  // namespace

BENCHMARK(BM_ReceiveFormerWay);
BENCHMARK(BM_ReceiveBatched);
BENCHMARK(BM_ReceiveBareRecvmmsg);
BENCHMARK(BM_IdleLinkedStreamThreadCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleFormerWaitLoopCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
