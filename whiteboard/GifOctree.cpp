/*
 * Builds an array octree of 37449 nodes, stored level after level. Each pixel adds its colour to a
 * level-5 leaf and raises the subtree totals of its five ancestors. A min-heap on those totals
 * then folds the least-populated coloured nodes into their parents. A depth-first walk makes each
 * node still holding pixels a palette entry, and a last pass maps every pixel to its nearest
 * entry. Cell, NodeIndex and kLevelStart form the addressing shared by all three stages.
 */
#include "whiteboard/GifOctree.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kLevels = 5;
// First node index of each level 0..5: 1, 8, 64, 512, 4096 and 32768 nodes.
constexpr int kLevelStart[kLevels + 2] = {0, 1, 9, 73, 585, 4681, 37449};

struct Node {
    std::uint64_t sum[3] = {0, 0, 0};  // red, green, blue of the pixels it holds
    std::uint32_t count = 0;           // pixels it holds
    std::uint32_t total = 0;           // pixels in its subtree
    BYTE children = 0;                 // bit c: child c exists
};

// The 15-bit cell: per level, from the top, the bits 7..3 of blue, green, red.
int Cell(int r, int g, int b)
{
    int cell = 0;
    for (int l = 0; l < kLevels; ++l) {
        const int bit = 7 - l;
        // Example: pure red (255, 0, 0) gives the bits 001 at every level, so its cell is
        // 0b001001001001001 = 4681.
        cell = (cell << 3) | (((b >> bit) & 1) << 2) | (((g >> bit) & 1) << 1) | ((r >> bit) & 1);
    }
    return cell;
}

int NodeIndex(int level, int prefix)
{
    // A level-l prefix is the cell's top 3 x l bits, so level 5 takes the whole cell and level 0
    // only prefix 0.
    return kLevelStart[level] + prefix;
}

}  // namespace

bool CGifOctree::Reduce(const RgbImage& image, Result* out)
{
    if (!image.Valid() || !out)
        return false;
    std::vector<Node> nodes(kLevelStart[kLevels + 1]);
    const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
    for (std::size_t i = 0; i < n; ++i) {
        const BYTE* p = image.pixels.data() + i * 3;
        const int cell = Cell(p[0], p[1], p[2]);
        Node& leaf = nodes[NodeIndex(kLevels, cell)];
        leaf.sum[0] += p[0];
        leaf.sum[1] += p[1];
        leaf.sum[2] += p[2];
        ++leaf.count;
        ++leaf.total;
        for (int l = kLevels - 1; l >= 0; --l) {
            // At level l the 3 bits just below the prefix name the child the pixel passed through.
            // For cell 4681 at level 0 that is prefix 0 and child 4681 >> 12 = 1.
            Node& node = nodes[NodeIndex(l, cell >> (3 * (kLevels - l)))];
            node.children |= static_cast<BYTE>(1 << ((cell >> (3 * (kLevels - l - 1))) & 7));
            ++node.total;
        }
    }

    // Heap of (level, prefix) by subtree total, smallest on top.
    struct Entry {
        int level;
        int prefix;
    };
    std::vector<Entry> heap;
    // Each non-empty leaf starts as one entry, one for each distinct 15-bit cell in the picture.
    for (int cell = 0; cell < (1 << 15); ++cell) {
        if (nodes[NodeIndex(kLevels, cell)].count)
            heap.push_back({kLevels, cell});
    }
    auto key = [&](const Entry& e) { return nodes[NodeIndex(e.level, e.prefix)].total; };
    auto siftDown = [&](std::size_t i) {
        for (;;) {
            std::size_t smallest = i;
            const std::size_t l = 2 * i + 1, r = l + 1;
            if (l < heap.size() && key(heap[l]) < key(heap[smallest]))
                smallest = l;
            if (r < heap.size() && key(heap[r]) < key(heap[smallest]))
                smallest = r;
            if (smallest == i)
                return;
            std::swap(heap[i], heap[smallest]);
            i = smallest;
        }
    };
    // Bottom-up heapify: sifting down from the last parent to the root orders the whole array.
    for (std::size_t i = heap.size() / 2; i-- > 0;)
        siftDown(i);
    while (heap.size() > static_cast<std::size_t>(kColors)) {
        const Entry top = heap[0];
        if (top.level == 0)
            break;  // the root holds everything; cannot happen above 256
        Node& node = nodes[NodeIndex(top.level, top.prefix)];
        const Entry up{top.level - 1, top.prefix >> 3};
        Node& parent = nodes[NodeIndex(up.level, up.prefix)];
        // A parent that already holds pixels is already a heap entry. In that case the merged
        // node's entry is dropped and the colour count falls by one. Otherwise the parent takes
        // the node's place and the count stays the same.
        const bool parentHeld = parent.count > 0;
        for (int c = 0; c < 3; ++c)
            parent.sum[c] += node.sum[c];
        parent.count += node.count;
        // Totals are not changed: the parent's total already counts the merged pixels and is never
        // below the child's. Placing it at the top and sifting down therefore keeps the heap
        // ordered.
        parent.children &= static_cast<BYTE>(~(1 << (top.prefix & 7)));
        node = Node{};
        if (parentHeld) {
            heap[0] = heap.back();
            heap.pop_back();
        } else {
            heap[0] = up;
        }
        if (!heap.empty())
            siftDown(0);
    }

    // Palette: depth first, children 7 down to 0 before the node itself.
    std::vector<int> paletteOf(nodes.size(), -1);
    out->palette.fill(0);
    int next = 0;
    auto walk = [&](auto&& self, int level, int prefix) -> void {
        Node& node = nodes[NodeIndex(level, prefix)];
        if (level < kLevels) {
            for (int c = 7; c >= 0; --c) {
                if (node.children & (1 << c))
                    self(self, level + 1, (prefix << 3) | c);
            }
        }
        if (node.count && next < kColors) {
            paletteOf[NodeIndex(level, prefix)] = next;
            for (int c = 0; c < 3; ++c) {
                // Each mean is rounded to nearest. For example, a sum of 10 over 3 pixels gives
                // (10 + 1) / 3 = 3.
                out->palette[next * 3 + c] = static_cast<BYTE>((node.sum[c] + node.count / 2) / node.count);
            }
            ++next;
        }
    };
    walk(walk, 0, 0);
    out->colorsUsed = next;

    // Serpentine mapping with the error carried right (in scan order) and down.
    std::vector<int> cache(1 << 15, -1);
    auto nearest = [&](int r, int g, int b) {
        // Each channel is cut to 5 bits, so every colour in one 8 x 8 x 8 cell shares one cache
        // slot.
        const int key15 = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        int& cached = cache[key15];
        if (cached >= 0)
            return cached;
        // The distance is taken from the cell's centre, not from the pixel, so the cached answer
        // holds for every colour sharing the key.
        const int cr = r / 8 * 8 + 4, cg = g / 8 * 8 + 4, cb = b / 8 * 8 + 4;
        // 200000 is above the largest squared distance 3 x 255^2 = 195075, so the first entry
        // always replaces it. On ties the lower index is kept.
        int best = 0, bestDist = 200000;
        for (int i = 0; i < next; ++i) {
            const BYTE* p = &out->palette[i * 3];
            const int dr = cr - p[0], dg = cg - p[1], db = cb - p[2];
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        cached = best;
        return best;
    };
    const int w = image.width;
    out->indices.assign(n, 0);
    std::vector<int> down(static_cast<std::size_t>(w) * 3, 0);  // carried to the next row, per column
    for (int y = 0; y < image.height; ++y) {
        // Even rows run left to right and odd rows right to left. The right carry restarts at 0 on
        // each row.
        const bool forward = (y % 2) == 0;
        int right[3] = {0, 0, 0};  // carried to the next pixel of the row
        for (int i = 0; i < w; ++i) {
            const int x = forward ? i : w - 1 - i;
            const BYTE* p = image.At(x, y);
            int v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = std::clamp(p[c] + (right[c] + down[x * 3 + c]) / 2, 0, 255);
            const int index = nearest(v[0], v[1], v[2]);
            out->indices[static_cast<std::size_t>(y) * w + x] = static_cast<BYTE>(index);
            for (int c = 0; c < 3; ++c) {
                // The clamped error is stored twice: as the next pixel's right carry and as this
                // column's carry for the row below.
                const int e = std::clamp(v[c] - out->palette[index * 3 + c], -20, 20);
                right[c] = e;
                down[x * 3 + c] = e;
            }
        }
    }
    return true;
}
