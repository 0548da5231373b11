// Applying add-object records (10,000 rectangles, target under 2 us per object) and loading
// a 50-page board with pictures, each beside reading the same bytes from memory.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "whiteboard/RectObj.h"
#include "whiteboard/WBBoardModel.h"
#include "whiteboard/WBCanvasOps.h"
#include "whiteboard/WBDoc.h"
#include "whiteboard/WBProtocol.h"
#include "whiteboard/WBRecords.h"

namespace {

constexpr int kObjects = 10000;
// The one id written into every record, given to the board's view and used by FindView.
constexpr DWORD kView = 0xAABBCCDD;

// The record blocks a member receives for 10,000 added rectangles, each block as large as
// a relayed message allows.
std::vector<std::vector<BYTE>> AddBlocks()
{
    // Starts with one empty block so that blocks.back() is valid for the first record.
    std::vector<std::vector<BYTE>> blocks(1);
    for (int i = 0; i < kObjects; ++i) {
        CRectObj rect(i + 1);
        rect.SetBox({i % 700, i % 500, i % 700 + 50, i % 500 + 30});
        // Objects go to pages 0 to 2 by i % 3, the three pages the view opens with.
        const auto op = CWBCanvasOps::BuildAddObject(static_cast<WORD>(i % 3), rect);
        const auto record = CWBRecords::BuildViewData(kView, op.data(), static_cast<WORD>(op.size()));
        // A record that would push the block past kMaxRecordBlock starts a new block, so no record
        // is split between blocks.
        if (blocks.back().size() + record.size() > wbproto::kMaxRecordBlock)
            blocks.emplace_back();
        blocks.back().insert(blocks.back().end(), record.begin(), record.end());
    }
    return blocks;
}

// state.range(0) = 1: the heap is kept between runs (as in a session, where boards are not
// freed between blocks); 0: the C library hands the freed board back to the system and
// faults the pages in again for the next run.
void BM_ApplyAddObjectRecords(benchmark::State& state)
{
    // A 512 MiB trim threshold keeps freed memory in the process; the end sets back 128 KiB, the
    // glibc default.
    if (state.range(0))
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    const auto blocks = AddBlocks();
    for (auto _ : state) {
        // A fresh board each run, with the view opened before any record is applied.
        CWBBoardModel board;
        WBOpenView view;
        view.viewId = kView;
        view.pageWidth = 800;
        view.pageHeight = 600;
        view.pageCount = 3;
        board.CreateView(view);
        CWBRecords records(board);
        for (const auto& block : blocks)
            records.ApplyRecords(block.data(), block.size());
        // Reads page 0's object count so that applying the records is not optimised away.
        benchmark::DoNotOptimize(board.FindView(kView)->pages[0].Objects().size());
        state.PauseTiming();
        board.CloseAll();  // freeing is not part of applying
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    // kIsRate with kInvert turns objects per second into time per object: 20 ms per run over
    // 10,000 objects shows 2 us.
    state.counters["time_per_object"] = benchmark::Counter(static_cast<double>(state.iterations()) * kObjects,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (state.range(0))
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}
BENCHMARK(BM_ApplyAddObjectRecords)->ArgName("heap_kept")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The baseline for applying: summing the same block bytes once, with no parsing.
void BM_ReadAddObjectRecordBytes(benchmark::State& state)
{
    const auto blocks = AddBlocks();
    std::size_t bytes = 0;
    for (const auto& b : blocks)
        bytes += b.size();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        // accumulate carries the sum from block to block into a 64-bit total.
        for (const auto& block : blocks)
            sum = std::accumulate(block.begin(), block.end(), sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.counters["time_per_object"] = benchmark::Counter(static_cast<double>(state.iterations()) * kObjects,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadAddObjectRecordBytes)->Unit(benchmark::kMillisecond);

// A 50-page board, each page with a 200 KB picture and 20 objects, saved once.
struct Board {
    std::string folder;
    std::string file;
    std::vector<BYTE> bytes;
    Board()
    {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "qvwbbench-XXXXXX").string();
        folder = std::string(mkdtemp(pattern.data())) + "/";
        std::filesystem::create_directory(folder + "temp");
        std::vector<std::string> paths;
        for (int i = 0; i < 50; ++i) {
            // Each picture is 200 KiB filled with its page index; only the BMP signature and the
            // width and height at offset 18 are written over it.
            std::vector<char> picture(200 * 1024, static_cast<char>(i));
            std::memcpy(picture.data(), "BM", 2);
            const std::int32_t size[2] = {800, 600};  // the header's width and height
            std::memcpy(picture.data() + 18, size, sizeof size);
            const std::string path = folder + "page" + std::to_string(i) + ".bmp";
            std::FILE* f = std::fopen(path.c_str(), "wb");
            std::fwrite(picture.data(), 1, picture.size(), f);
            std::fclose(f);
            paths.push_back(path);
        }
        std::vector<const char*> argv;
        for (const auto& p : paths)
            argv.push_back(p.c_str());
        CWBDoc doc;
        doc.SetTempFolder(folder + "temp");
        // One page per picture file, in argv order; the loops below add 20 rectangles to each of
        // the 50 pages.
        doc.CreateFromFiles(static_cast<int>(argv.size()), argv.data());
        for (int page = 0; page < 50; ++page) {
            for (int k = 0; k < 20; ++k) {
                // Ids page * 100 + k stay distinct because k stays below 100.
                auto rect = std::make_unique<CRectObj>(page * 100 + k);
                rect->SetBox({k, k, k + 40, k + 30});
                doc.AddObject(page, std::move(rect));
            }
        }
        file = folder + "board.qwb";
        // The file and the bytes come from the same document, for the file and memory load
        // benchmarks below.
        doc.SaveToFile(file);
        doc.StoreToBytes(&bytes);
    }
    ~Board()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// A function-local static: the board is built once on first use and its folder removed by ~Board
// at exit.
Board& TheBoard()
{
    static Board board;
    return board;
}

void BM_LoadQwbFile50Pages(benchmark::State& state)
{
    Board& board = TheBoard();
    for (auto _ : state) {
        CWBDoc doc;
        doc.SetTempFolder(board.folder + "temp");
        // A failed load marks the benchmark with an error; the document is still cleared below.
        if (!doc.LoadFromFile(board.file))
            state.SkipWithError("load failed");
        state.PauseTiming();
        doc.Clear();  // removes the page pictures it wrote
        state.ResumeTiming();
    }
    // Each run counts as the stored byte size, so the file and memory loads report on the same
    // scale.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(board.bytes.size()));
}
BENCHMARK(BM_LoadQwbFile50Pages)->Unit(benchmark::kMillisecond);

// The same load as from the file, but from the stored bytes, so no file is read.
void BM_LoadQwbFromMemory50Pages(benchmark::State& state)
{
    Board& board = TheBoard();
    for (auto _ : state) {
        CWBDoc doc;
        doc.SetTempFolder(board.folder + "temp");
        if (!doc.LoadFromBytes(board.bytes.data(), board.bytes.size()))
            state.SkipWithError("load failed");
        state.PauseTiming();
        doc.Clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(board.bytes.size()));
}
BENCHMARK(BM_LoadQwbFromMemory50Pages)->Unit(benchmark::kMillisecond);

// The floor for the memory load: copying the same bytes once.
void BM_ReadQwbBytesFromMemory(benchmark::State& state)
{
    Board& board = TheBoard();
    // The destination is allocated once outside the loop, so only the copy is timed.
    std::vector<BYTE> copy(board.bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), board.bytes.data(), board.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // ClobberMemory makes the copied bytes count as observed, so the copy is not removed.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(board.bytes.size()));
}
BENCHMARK(BM_ReadQwbBytesFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
