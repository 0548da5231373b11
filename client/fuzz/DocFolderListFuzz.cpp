// The shared folder's list block as the whiteboard server sends it: every entry read lies
// inside the block, and the entries written again read back the same. The tree built from
// it shows every entry once, under an item of its parent's key or at the top, whatever
// order, repeated keys, cycles or missing folders the list holds.

#include <QApplication>
#include <QTreeWidgetItem>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/panels/DocFolderList.h"
#include "client/panels/DocTreeCtrl.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

CDocTreeCtrl& Tree()
{
    static int argc = 1;
    static char name[] = "fuzz_doc_folder_list";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    static CDocTreeCtrl* tree = new CDocTreeCtrl(nullptr);
    (void)app;
    return *tree;
}

// Items below parent, each checked against its parent's key.
std::size_t CountBelow(const CDocTreeCtrl& tree, const QTreeWidgetItem* parent, bool top)
{
    std::size_t count = 0;
    std::vector<std::pair<const QTreeWidgetItem*, bool>> stack{{parent, top}};
    while (!stack.empty()) {
        const auto [at, isTop] = stack.back();
        stack.pop_back();
        for (int i = 0; i < at->childCount(); ++i) {
            const QTreeWidgetItem* item = at->child(i);
            const ST_DOC_ENTRY* record = tree.Record(item);
            Check(record != nullptr);
            Check(isTop || std::memcmp(record->parentKey, tree.Record(at)->key, 16) == 0);
            ++count;
            stack.emplace_back(item, false);
        }
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<ST_DOC_ENTRY> entries = ParseDocFolderList(data, size);
    std::vector<BYTE> again;
    for (const ST_DOC_ENTRY& e : entries) {
        const std::vector<BYTE> one = BuildDocFolderEntry(e);
        again.insert(again.end(), one.begin(), one.end());
    }
    Check(again.size() <= size);
    // The entries read are the block's head, byte for byte (the compression flag is a byte).
    Check(again.empty() || std::memcmp(again.data(), data, again.size()) == 0);
    const std::vector<ST_DOC_ENTRY> back = ParseDocFolderList(again.data(), again.size());
    Check(back.size() == entries.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        Check(back[i].name == entries[i].name && back[i].serverList == entries[i].serverList);
        Check(std::memcmp(back[i].key, entries[i].key, 16) == 0 && back[i].password == entries[i].password);
    }

    CDocTreeCtrl& tree = Tree();
    tree.OnListItems(data, static_cast<int>(size));
    Check(CountBelow(tree, tree.RootItem(), true) == entries.size());
    return 0;
}
