// Throughput of the file transfer client on loopback against the reference file server,
// next to what the system's own tools reach with the same bytes:
//   - upload and download of a 256 MiB file through libQuvlF.so, against `cat` of the file
//     into a plain TCP socket pair (the target: at least 0.7 of it); the reader of the pair
//     drains (/0, next to the upload, whose server keeps nothing) or writes a file (/1, next
//     to the download);
//   - the gzip copy an upload makes, against `gzip -1` of the same file.
// Run from a Release tree: build-rel/bench/filetransfer_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "filetransfer/GzipFile.h"
#include "filetransfer/bench/LoopbackCopy.h"
#include "filetransfer/QuvlF.h"
#include "platform/Clock.h"
#include "testing/servers/file/FileServer.h"

extern char** environ;

namespace {

constexpr std::size_t kSize = 256u << 20;
constexpr DWORD kConf = 9;
constexpr DWORD kPassword = 1234;

// Text-like bytes: compressible, not trivially so.
const std::string& SourceFile()
{
    static const std::string path = [] {
        std::string p = "/tmp/qv-transfer-bench-" + std::to_string(getpid()) + ".bin";
        std::string block(1 << 20, '\0');
        std::mt19937 gen(7);
        const char* words[] = {"conference ", "whiteboard ", "page ", "member ", "upload ", "42 ", "\n"};
        std::ofstream out(p, std::ios::binary);
        for (std::size_t written = 0; written < kSize; written += block.size()) {
            std::size_t at = 0;
            while (at < block.size()) {
                const char* w = words[gen() % 7];
                for (const char* c = w; *c && at < block.size(); ++c)
                    block[at++] = (gen() % 50 == 0) ? char(gen()) : *c;
            }
            out.write(block.data(), std::streamsize(block.size()));
        }
        return p;
    }();
    return path;
}

struct Cleanup {
    ~Cleanup() { std::remove(SourceFile().c_str()); }
} g_cleanup;

qvfile::FileId NextId()
{
    static int n = 0;
    qvfile::FileId id{};
    id[0] = BYTE(++n);
    id[1] = BYTE(n >> 8);
    return id;
}

void WaitDone(int (*state)(int, int*, int*, int*), int task)
{
    int index = 0, percent = 0, done = 0;
    while (state(task, &index, &percent, &done) != 1)
        qv::SleepMs(1);
}

void BM_UploadThroughQuvlF(benchmark::State& st)
{
    CFileServer server;
    server.SetKeepData(false);  // the server confirms the whole file without keeping it
    server.Start();
    const std::string& path = SourceFile();
    const char* files[] = {path.c_str()};
    for (auto _ : st) {
        const qvfile::FileId id = NextId();
        const int task = QuvlF_SendFile(kConf, id.data(), kPassword, files, "127.0.0.1", server.Port(), 1, FALSE);
        WaitDone(QuvlF_GetSendState, task);
        QuvlF_StopSend(task);
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(kSize));
}

void BM_DownloadThroughQuvlF(benchmark::State& st)
{
    CFileServer server;
    server.Start();
    std::string bytes;
    {
        std::ifstream in(SourceFile(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const qvfile::FileId id = NextId();
    server.PutFile(kConf, id, 1, kPassword, bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    const std::string target = SourceFile() + ".down";
    const char* files[] = {target.c_str()};
    for (auto _ : st) {
        st.PauseTiming();
        std::remove(target.c_str());
        st.ResumeTiming();
        const int task = QuvlF_RecFile(kConf, id.data(), kPassword, files, "127.0.0.1", server.Port(), 1, FALSE, 0);
        WaitDone(QuvlF_GetRecState, task);
        QuvlF_StopRec(task);
    }
    std::remove(target.c_str());
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(kSize));
}

// `cat file` into one end of a loopback TCP connection, a reader draining the other; with
// argument 1 the reader writes what arrives into a file, as a download does.
void BM_CatIntoTcpSocketPair(benchmark::State& st)
{
    const std::string& path = SourceFile();
    const bool toFile = st.range(0) != 0;
    const std::string target = path + ".cat";
    for (auto _ : st) {
        st.PauseTiming();
        std::remove(target.c_str());
        st.ResumeTiming();
        if (qvbench::CatIntoLoopbackSocket(path, toFile ? target : std::string()) != kSize)
            st.SkipWithError("cat moved another size");
    }
    std::remove(target.c_str());
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(kSize));
}

void BM_GzipCopyOfAnUpload(benchmark::State& st)
{
    const std::string target = SourceFile() + ".zip";
    for (auto _ : st) {
        std::string error;
        if (!qvfile::GzipCompress(SourceFile(), target, error))
            st.SkipWithError(error.c_str());
    }
    std::remove(target.c_str());
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(kSize));
}

void BM_GzipMinus1(benchmark::State& st)
{
    const std::string target = SourceFile() + ".gz1";
    for (auto _ : st) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const char* argv[] = {"gzip", "-1", "-c", SourceFile().c_str(), nullptr};
        pid_t pid = -1;
        posix_spawnp(&pid, "gzip", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    std::remove(target.c_str());
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(kSize));
}

BENCHMARK(BM_CatIntoTcpSocketPair)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UploadThroughQuvlF)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DownloadThroughQuvlF)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GzipCopyOfAnUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GzipMinus1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
