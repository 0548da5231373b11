// PollRecv receiving and dispatching a stream of notifications (1,000 member joins,
// 1,000 relayed messages, 1,000 departures) against the raw transport receiving the same
// frames; and member lookup as the table grows. Prints both ratios at the end.

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "confmgr/ConfManager.h"
#include "platform/qtcpc/FramedConnection.h"
#include "platform/qtcpc/qtcpc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Each of the three phases uses this count, so one pass of the stream is kMessages = 3,000 frames,
// and both receive loops count up to that total.
constexpr int kMembers = 1000;
constexpr int kMessages = 3 * kMembers;

// CPU time of the receiving thread: the writer runs on another thread, and wall time on
// loopback mostly measures it.
double g_rawNsPerMessage = 0;
// Set by BM_PollRecvDispatch. main prints the ratio only when both per-message values are above
// zero, which means both benchmarks ran.
double g_pollNsPerMessage = 0;

// Only the difference between two calls on the same thread is meaningful. For example, tv_sec 2
// and tv_nsec 500 give 2,000,000,500 ns.
double ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}
// Average nanoseconds per lookup, keyed by table size. Because the map is ordered, main can take
// the smallest size with begin() and the largest with rbegin(). A second run with the same size
// overwrites the earlier entry.
std::map<int, double> g_lookupNs;

// Fills record.head in place, which is why record is taken by non-const reference. It then appends
// a 4-byte length in host byte order, the record, and the optional tail. For example, a 20-byte
// record with no tail gets a prefix of 20 and a wDataLen of 10.
template <class T>
void AppendFrame(Bytes& blob, T& record, WORD cmdId, const void* tail = nullptr, std::size_t tailLength = 0)
{
    // The head is written before the record is copied, so the copied bytes carry it. wDataLen is
    // the whole frame minus 10.
    record.head = {QUVELAN_CMD_VERSION, cmdId, 0, static_cast<WORD>(sizeof(T) + tailLength - 10)};
    const std::uint32_t length = static_cast<std::uint32_t>(sizeof(T) + tailLength);
    const std::size_t at = blob.size();
    // The blob grows once per frame by the prefix plus the body; the copies below write into that
    // new space.
    blob.resize(at + 4 + length);
    std::memcpy(blob.data() + at, &length, 4);
    std::memcpy(blob.data() + at + 4, &record, sizeof(T));
    if (tailLength > 0)
        std::memcpy(blob.data() + at + 4 + sizeof(T), tail, tailLength);
}

// The whole stream as it travels: framed messages back to back.
Bytes MakeStream()
{
    // The joins come first, so each relayed message and each departure names a member that was
    // added earlier in the same stream.
    Bytes blob;
    for (int i = 0; i < kMembers; ++i) {
        ST_NOTIFY_NEW_USER join{};
        join.wCount = 1;
        join.bLast = 1;
        ST_USER_INFO user{};
        // The ids run 8, 12, …, 4004 (i = 999 gives 1001 × 4), so every one fits in a WORD.
        user.wUserID = static_cast<WORD>((i + 2) * 4);
        std::snprintf(user.szUserName, sizeof(user.szUserName), "member %d", i);
        AppendFrame(blob, join, NOTIFY_NEW_USER, &user, sizeof(user));
    }
    // Each relayed body is 64 bytes of 'c', so CountingNotify can tell from the first byte that
    // the body arrived intact.
    const Bytes chat(64, 'c');
    for (int i = 0; i < kMembers; ++i) {
        ST_NOTIFY_TRANSMIT_DATA data{};
        data.wFromUserID = static_cast<WORD>((i + 2) * 4);
        data.wKind = 257;
        data.wLength = static_cast<WORD>(chat.size());
        AppendFrame(blob, data, NOTIFY_TRANSMIT_DATA, chat.data(), chat.size());
    }
    // Each id that joined above departs here, so every join in a pass is matched by a departure.
    for (int i = 0; i < kMembers; ++i) {
        ST_NOTIFY_USER_LEAVE leave{};
        leave.wUserID = static_cast<WORD>((i + 2) * 4);
        AppendFrame(blob, leave, NOTIFY_USER_LEAVE);
    }
    return blob;
}

// The server end: answers the version request when asked, then writes whole streams.
class Peer {
public:
    Peer() { m_listener.Listen("127.0.0.1", 0); }
    std::uint16_t Port() const { return m_listener.Port(); }
    // Waits for one connection. The raw benchmark connects with the bare transport and sends no
    // version request, so it passes false. ConnectServer exchanges versions, so
    // BM_PollRecvDispatch passes true and gets one request read and answered.
    void Accept(bool answerVersion)
    {
        m_connection = std::make_unique<qtcpc::FramedConnection>(m_listener.Accept(5000));
        if (!answerVersion)
            return;
        std::vector<std::uint8_t> request(256);
        // The request's contents are discarded; the answer is only sent after the request has
        // arrived.
        m_connection->Recv(request.data(), static_cast<int>(request.size()), 5000);
        ST_RESPONSE_VERSION answer{};
        // Follows the same rule as AppendFrame: the data length is the record size minus 10.
        answer.head = {QUVELAN_CMD_VERSION, RESPONSE_VERSION, 0, sizeof(answer) - 10};
        std::strcpy(answer.szVersion, "1.0.0.1");
        m_connection->Send(&answer, sizeof(answer));
    }
    // Sends the blob with raw send() instead of FramedConnection. The blob already carries its own
    // length prefixes, and the connection's framing would add another. The loop handles partial
    // sends. MSG_NOSIGNAL makes a closed socket return an error instead of raising SIGPIPE, and on
    // any error or zero the method just stops.
    void Write(const Bytes& blob)
    {
        std::size_t sent = 0;
        while (sent < blob.size()) {
            const ssize_t n = ::send(m_connection->Fd(), blob.data() + sent, blob.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
    }

private:
    qtcpc::Listener m_listener;
    std::unique_ptr<qtcpc::FramedConnection> m_connection;
};

// Counts only the three callbacks this stream triggers. After a complete pass, calls equals 1,000
// adds + 1,000 data messages + 1,000 removals = kMessages.
class CountingNotify : public IConfNotify, public IConfUserNotify {
public:
    int calls = 0;
    void OnLockConf(BYTE) override {}
    void OnKickUser(WORD, const char*) override {}
    void OnTransmitData(WORD, WORD, WORD, const BYTE* data, WORD length) override
    {
        // Counts only non-empty bodies that start with 'c'; a body that arrives empty or altered
        // is not counted.
        calls += length > 0 && data[0] == 'c';
    }
    void OnRecvVideo(WORD, WORD, DWORD) override {}
    void OnBroadcastVideo(WORD, WORD, BYTE, DWORD) override {}
    void OnSpeekStatus(WORD, BYTE, BYTE, DWORD) override {}
    void OnObtainChair() override {}
    void OnConfMode(BYTE) override {}
    void OnConfPrivateData(WORD, WORD, const BYTE*) override {}
    void OnUserPrivateData(WORD, WORD, WORD, const BYTE*) override {}
    void OnDisconnect() override {}
    void OnUserAdd(const ST_USER_INFO*) override { ++calls; }
    void OnUserRemove(WORD, BYTE) override { ++calls; }
    void OnUserDeviceInfo(const ST_USER_INFO*) override {}
    void OnUserLeadingStatus(WORD, BYTE, BYTE) override {}
    void OnUserType(WORD, BYTE) override {}
};

// Baseline benchmark: the same frames pass through the qtcpc receive call with no parsing or
// dispatch.
void BM_RawReceive(benchmark::State& state)
{
    const Bytes stream = MakeStream();
    Peer peer;
    qtcpc_Startup();
    std::uint32_t handle = qtcpc_CreateSocket();
    // Accept blocks until a client arrives, so it runs on its own thread while this thread
    // connects. The join makes sure the peer's connection exists before the first Write.
    std::thread accept([&] { peer.Accept(false); });
    qtcpc_Connect(handle, "127.0.0.1", peer.Port());
    accept.join();
    std::vector<BYTE> buffer(CONF_MESSAGE_MAX);
    double totalNs = 0;
    for (auto _ : state) {
        // A new writer is started each iteration, so the sending cost lands on another thread and
        // never shows in this thread's CPU clock.
        std::thread writer([&] { peer.Write(stream); });
        const double start = ThreadCpuNs();
        for (int received = 0; received < kMessages;) {
            // A return of 0 (nothing arrived within the timeout) just loops again, and a negative
            // return ends the iteration. Each positive return counts as one received message.
            const int n = qtcpc_RecvTimeoutEx(handle, buffer.data(), static_cast<int>(buffer.size()), 1, 0);
            if (n < 0) {
                state.SkipWithError("connection lost");
                break;
            }
            received += n > 0;
        }
        totalNs += ThreadCpuNs() - start;
        writer.join();
    }
    // The mean over all iterations. For example, 3 iterations taking 9 ms of CPU in total give 9e6
    // / 3 / 3,000 = 1,000 ns per message.
    g_rawNsPerMessage = totalNs / static_cast<double>(state.iterations()) / kMessages;
    state.SetItemsProcessed(state.iterations() * kMessages);
    qtcpc_Disconnect(handle);
    qtcpc_CloseSocket(&handle);
    qtcpc_Cleanup();
}
// The reported iteration time uses wall time, while the ratio printed by main uses the receiving
// thread's CPU time.
BENCHMARK(BM_RawReceive)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sends the same stream, but through CConfManager, which receives, parses and calls the sinks for
// every frame.
void BM_PollRecvDispatch(benchmark::State& state)
{
    const Bytes stream = MakeStream();
    Peer peer;
    qv::ManualClock clock(0);  // no keep-alive traffic during the measurement
    CConfManager manager;
    manager.SetClock(&clock);
    CountingNotify notify;
    manager.SetNotify(&notify);
    // Both sinks are set: member joins and departures go to the user manager's sink, and relayed
    // data goes to the conference manager's.
    manager.GetUserManager()->SetNotify(&notify);
    std::thread accept([&] { peer.Accept(true); });
    char serverVersion[12];
    // A null server list is passed, so only the version string is written back.
    manager.ConnectServer("127.0.0.1", peer.Port(), "1.0.0.1", serverVersion, nullptr);
    accept.join();
    double totalNs = 0;
    for (auto _ : state) {
        // Reset every iteration, so the check after the writer finishes compares one pass against
        // kMessages.
        notify.calls = 0;
        std::thread writer([&] { peer.Write(stream); });
        const double start = ThreadCpuNs();
        for (int handled = 0; handled < kMessages;) {
            const int n = manager.PollRecv();
            if (n < 0) {
                state.SkipWithError("connection lost");
                break;
            }
            // Only polls that handled something are counted, so polls that return 0 keep the loop
            // waiting.
            handled += n > 0;
        }
        totalNs += ThreadCpuNs() - start;
        writer.join();
        // A pass that received all the frames but delivered fewer than kMessages sink calls is
        // marked as failed instead of being timed as a success.
        if (notify.calls != kMessages)
            state.SkipWithError("not every message reached the sinks");
    }
    g_pollNsPerMessage = totalNs / static_cast<double>(state.iterations()) / kMessages;
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PollRecvDispatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindUser(benchmark::State& state)
{
    // The argument sets the table size. The ids are (i + 1) × 4, so a table of 16 holds 4 through
    // 64.
    const int count = static_cast<int>(state.range(0));
    CConfUserManager table;
    for (int i = 0; i < count; ++i) {
        ST_USER_INFO user{};
        user.wUserID = static_cast<WORD>((i + 1) * 4);
        table.AddUser(&user);
    }
    // A fixed seed gives the same sequence on every run. Every drawn id belongs to a member in the
    // table; for example, rng() % 16 == 5 gives id 24.
    std::mt19937 rng(1);
    std::vector<WORD> ids(4096);
    for (auto& id : ids)
        id = static_cast<WORD>((rng() % count + 1) * 4);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.FindUser(ids[next]));
        // 4,096 is a power of two, so & 4095 wraps the index back to 0 after 4,095.
        next = (next + 1) & 4095;
    }
    // Lets the library fit the timings against the oLogN curve requested in the registration.
    state.SetComplexityN(count);
    // This second timing runs outside the benchmark's state loop: a fixed 100,000 lookups measured
    // with steady_clock. It gives main one mean per table size, whatever iteration count the
    // library chose.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100000; ++i)
        benchmark::DoNotOptimize(table.FindUser(ids[i & 4095]));
    g_lookupNs[count] =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / 100000;
}
// Runs sizes 16, 64, 256, 1,024, 4,096 and 16,384.
BENCHMARK(BM_FindUser)->RangeMultiplier(4)->Range(16, 16384)->Complexity(benchmark::oLogN);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // The stated target is that dispatching through PollRecv costs at most twice the raw receive
    // per message.
    if (g_rawNsPerMessage > 0 && g_pollNsPerMessage > 0)
        std::printf(
            "PollRecv dispatch / raw receive (receiving thread CPU): %.2f (%.0f ns vs %.0f ns a message; target <= "
            "2.00)\n",
            g_pollNsPerMessage / g_rawNsPerMessage, g_pollNsPerMessage, g_rawNsPerMessage);
    // A ratio needs at least two table sizes. It compares the largest size against the smallest.
    if (g_lookupNs.size() >= 2) {
        const auto& small = *g_lookupNs.begin();
        const auto& large = *g_lookupNs.rbegin();
        // For 16,384 against 16, a logarithmic lookup predicts 14 / 4 = 3.5, and a linear one
        // predicts 1,024.
        std::printf("FindUser with %d members / with %d members: %.2f (logarithmic: about %.1f, linear: %d)\n",
                    large.first, small.first, large.second / small.second,
                    std::log2(large.first) / std::log2(small.first), large.first / small.first);
    }
    benchmark::Shutdown();
    return 0;
}
