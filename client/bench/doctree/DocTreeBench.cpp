// The shared-document tree of a room at the whiteboard server's limit (10,000 folders and
// documents), on the UI thread: built from the server's list into an empty tree, and
// refreshed (the full tree emptied, the same list built again). A run's time covers the list
// handed to the tree, the view's layout and a paint of the panel; the trace log writes its
// line per listed document to a file, as in the client.
//   flat: every item under the top, one in ten a folder, the documents' names in no order;
//   nested: ten folders at the top, each folder holding ten items, four levels deep;
//   nested, reversed: the same list backwards, every item before the folder that holds it
//   (as a folder moved under one made later once came).
// Target: 10,000 items in under 100 ms of the UI thread (vs_target: the median time over
// 100 ms), the cost growing in proportion to the items (us_per_item the same from 1,000 to
// 10,000). ui_cpu_ms: the UI thread's CPU time in the run, apart from waits for a CPU on a
// busy machine. Run from an optimised tree: build-opt/bench/doctree_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "client/panels/DocFolderList.h"
#include "client/panels/DocTreeCtrl.h"
#include "common/TraceLog.h"

namespace {

constexpr double kTargetMs = 100.0;

const std::string& LogFile()
{
    static const std::string file = [] {
        char pattern[] = "/tmp/qv-doctree-bench-XXXXXX";
        const char* dir = mkdtemp(pattern);
        return dir ? std::string(dir) + "/Quvelan.log" : std::string();
    }();
    return file;
}

// As the server makes them; 0 is the top, all zero.
void PutKey(BYTE* key, int id)
{
    std::fill(key, key + 16, BYTE(0));
    if (id == 0)
        return;
    std::copy_n("WBKEY", 5, key);
    for (int i = 0; i < 4; ++i)
        key[15 - i] = static_cast<BYTE>(static_cast<unsigned>(id) >> (8 * i));
}

// The list as the server sends it, in the order the items were made (a parent before its
// children), or backwards. Keys start at 1; 0 is the top.
std::vector<BYTE> RoomList(int items, bool nested, bool reversed)
{
    std::vector<std::vector<BYTE>> entries;
    for (int i = 0; i < items; ++i) {
        ST_DOC_ENTRY e;
        PutKey(e.key, i + 1);
        int parent = 0;
        bool folder = i % 10 == 0;
        if (nested) {
            // Item j holds items 10(j+1) to 10(j+1)+9.
            parent = i < 10 ? 0 : i / 10;
            folder = 10 * (i + 1) < items;
        }
        PutKey(e.parentKey, parent);
        e.kind = folder ? kDocKindFolder : kDocKindDocument;
        if (folder) {
            e.name = "Folder " + std::to_string(i);
        } else {
            e.name = "Report " + std::to_string((i * 7919L) % 100003) + ".pdf";
            e.serverList = "127.0.0.1:8100:1;";
            e.pageCount = 3;
            e.pageWidth = 800;
            e.pageHeight = 600;
            e.password = 0x1234;
        }
        entries.push_back(BuildDocFolderEntry(e));
    }
    if (reversed)
        std::reverse(entries.begin(), entries.end());
    std::vector<BYTE> block;
    for (const std::vector<BYTE>& one : entries)
        block.insert(block.end(), one.begin(), one.end());
    return block;
}

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// What the UI thread does once a list arrives: the tree built, then the view laid out and
// painted.
void ShowList(CDocTreeCtrl& tree, const std::vector<BYTE>& block)
{
    tree.OnListItems(block.data(), static_cast<int>(block.size()));
    QCoreApplication::processEvents();
    tree.viewport()->repaint();
}

// Every item in the tree below the top.
int Shown(const QTreeWidgetItem* parent)
{
    int count = parent->childCount();
    for (int i = 0; i < parent->childCount(); ++i)
        count += Shown(parent->child(i));
    return count;
}

void Run(benchmark::State& state, bool nested, bool refresh, bool reversed = false)
{
    const int items = static_cast<int>(state.range(0));
    const std::vector<BYTE> block = RoomList(items, nested, reversed);
    CDocTreeCtrl tree(nullptr);
    tree.resize(220, 320);
    tree.show();
    QCoreApplication::processEvents();
    ShowList(tree, block);  // warm-up
    double cpuMs = 0, totalSeconds = 0;
    for (auto _ : state) {
        g_TraceLog.Open(LogFile().c_str(), 0);
        if (!refresh) {
            tree.Refresh();
            QCoreApplication::processEvents();
        }
        const double cpuStart = ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        if (refresh)
            tree.Refresh();
        ShowList(tree, block);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuMs += ThreadCpuMs() - cpuStart;
        totalSeconds += seconds;
        state.SetIterationTime(seconds);
        if (tree.RootItem()->childCount() != (nested ? 10 : items) || (reversed && Shown(tree.RootItem()) != items))
            state.SkipWithError("the tree does not show the list");
    }
    const double n = double(state.iterations());
    state.counters["items"] = items;
    state.counters["ui_cpu_ms"] = cpuMs / n;
    state.counters["us_per_item"] = totalSeconds * 1e6 / n / items;
    state.counters["vs_target"] = totalSeconds * 1e3 / n / kTargetMs;
    g_TraceLog.Close();
}

void BM_DocListBuildFlat(benchmark::State& state)
{
    Run(state, false, false);
}
void BM_DocListBuildNested(benchmark::State& state)
{
    Run(state, true, false);
}
void BM_DocListBuildNestedReversed(benchmark::State& state)
{
    Run(state, true, false, true);
}
void BM_DocListRefreshFlat(benchmark::State& state)
{
    Run(state, false, true);
}
void BM_DocListRefreshNested(benchmark::State& state)
{
    Run(state, true, true);
}

double Min(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Single runs, three of each, with the min beside the mean and median.
#define QV_DOCLIST_BENCH(fn)            \
    BENCHMARK(fn)                       \
        ->Arg(1000)                     \
        ->Arg(5000)                     \
        ->Arg(10000)                    \
        ->Unit(benchmark::kMillisecond) \
        ->UseManualTime()               \
        ->Iterations(1)                 \
        ->Repetitions(3)                \
        ->DisplayAggregatesOnly(true)   \
        ->ComputeStatistics("min", Min)
QV_DOCLIST_BENCH(BM_DocListBuildFlat);
QV_DOCLIST_BENCH(BM_DocListBuildNested);
QV_DOCLIST_BENCH(BM_DocListBuildNestedReversed);
QV_DOCLIST_BENCH(BM_DocListRefreshFlat);
QV_DOCLIST_BENCH(BM_DocListRefreshNested);

}  // namespace

// The application lives in main: one left to the exit handlers outlives Qt's own statics.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!LogFile().empty())
        std::filesystem::remove_all(std::filesystem::path(LogFile()).parent_path());
    return 0;
}
