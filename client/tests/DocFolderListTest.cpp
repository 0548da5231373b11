// The shared folder's list block: entries read in order, each only while it lies wholly
// inside the block.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/panels/DocFolderList.h"

namespace {

// Builds an entry whose 16-byte key is id repeated and whose parent key is parent repeated, so
// Entry(2, 2, 1, ...) names the first entry (key all 1s) as its parent.
ST_DOC_ENTRY Entry(BYTE id, BYTE kind, BYTE parent, const std::string& name, const std::string& list)
{
    ST_DOC_ENTRY e;
    std::memset(e.key, id, 16);
    std::memset(e.parentKey, parent, 16);
    e.kind = kind;
    e.name = name;
    e.serverList = list;
    return e;
}

// Concatenates each entry's built bytes in order, giving the block that ParseDocFolderList reads
// back.
std::vector<BYTE> Join(const std::vector<ST_DOC_ENTRY>& entries)
{
    std::vector<BYTE> out;
    for (const ST_DOC_ENTRY& e : entries) {
        const std::vector<BYTE> one = BuildDocFolderEntry(e);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

}  // namespace

TEST(DocFolderList, ReadsEveryHeaderFieldAtItsOffset)
{
    // The header is 48 bytes: key 0-15, kind 16, page count 17-18, spare 19-20, parent key 21-36,
    // compression 37, width 38-39, height 40-41, password 42-45, then the name and list lengths at
    // 46 and 47.
    std::vector<BYTE> block(48, 0);
    for (int i = 0; i < 16; ++i) {
        block[i] = static_cast<BYTE>(0xA0 + i);
        block[21 + i] = static_cast<BYTE>(0xB0 + i);
    }
    block[16] = 2;
    // Numbers are little-endian: bytes 0x34, 0x12 read as 0x1234.
    block[17] = 0x34, block[18] = 0x12;  // page count
    block[19] = 0x78, block[20] = 0x56;  // spare
    block[37] = 1;
    block[38] = 0x20, block[39] = 0x03;  // 800
    block[40] = 0x58, block[41] = 0x02;  // 600
    block[42] = 0x78, block[43] = 0x56, block[44] = 0x34, block[45] = 0x12;
    // Name length 5 and list length 4, so the appended "b.pdfhost" splits into "b.pdf" and "host".
    block[46] = 5, block[47] = 4;
    for (char c : std::string("b.pdfhost"))
        block.push_back(static_cast<BYTE>(c));

    const std::vector<ST_DOC_ENTRY> entries = ParseDocFolderList(block.data(), block.size());
    ASSERT_EQ(entries.size(), 1u);
    const ST_DOC_ENTRY& e = entries[0];
    EXPECT_EQ(e.key[0], 0xA0);
    EXPECT_EQ(e.key[15], 0xAF);
    EXPECT_EQ(e.parentKey[0], 0xB0);
    EXPECT_EQ(e.parentKey[15], 0xBF);
    EXPECT_EQ(e.kind, 2);
    EXPECT_EQ(e.pageCount, 0x1234);
    EXPECT_EQ(e.spare, 0x5678);
    EXPECT_EQ(e.compress, 1);
    EXPECT_EQ(e.pageWidth, 800);
    EXPECT_EQ(e.pageHeight, 600);
    EXPECT_EQ(e.password, 0x12345678u);
    EXPECT_EQ(e.name, "b.pdf");
    EXPECT_EQ(e.serverList, "host");
    // Building the parsed entry must give back the same bytes, so writer and reader agree on every
    // offset.
    EXPECT_EQ(BuildDocFolderEntry(e), block);
}

TEST(DocFolderList, StopsAtTheFirstEntryRunningPastTheBlock)
{
    const std::vector<ST_DOC_ENTRY> three = {Entry(1, 1, 0, "\xb1\xa8\xb8\xe6", ""),
                                             Entry(2, 2, 1, "b.pdf", "10.0.0.1:8000"),
                                             Entry(3, 2, 0, "a.txt", "127.0.0.1:7000")};
    const std::vector<BYTE> whole = Join(three);
    const std::size_t lastStart = whole.size() - (48 + 5 + 14);
    struct Case {
        const char* what;
        std::size_t size;
        std::size_t entries;
    };
    // Any cut inside the last entry drops only that entry; below 48 bytes not even the first
    // header fits, so nothing is read.
    const Case cases[] = {
        {"whole block", whole.size(), 3},
        {"last list one byte short", whole.size() - 1, 2},
        {"last name cut", lastStart + 48 + 3, 2},
        {"last header only", lastStart + 48, 2},
        {"last header cut", lastStart + 30, 2},
        {"first header cut", 47, 0},
        {"empty", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ST_DOC_ENTRY> got = ParseDocFolderList(whole.data(), c.size);
        ASSERT_EQ(got.size(), c.entries);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, three[i].name);
            EXPECT_EQ(got[i].serverList, three[i].serverList);
            EXPECT_EQ(got[i].kind, three[i].kind);
        }
    }
    // Lengths in a header that claim more than the block holds.
    std::vector<BYTE> lying = whole;
    // Offset 46 of the last header is its name length; 255 runs past the block's end, so only the
    // first two entries are read.
    lying[lastStart + 46] = 255;
    EXPECT_EQ(ParseDocFolderList(lying.data(), lying.size()).size(), 2u);
    // Null data yields no entries, whatever size is given.
    EXPECT_TRUE(ParseDocFolderList(nullptr, 100).empty());
}
