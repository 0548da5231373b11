/*
 * Tests three small helpers: IsPathExist on roots, relative names, real files and folders, missing
 * paths, an empty string and null; CSectionLock holding a critical section for its scope and
 * accepting null; and CReleasePtr releasing its object once, whether released by hand or on
 * destruction.
 */
#include "common/PathExist.h"
#include "common/ReleasePtr.h"
#include "common/SectionLock.h"

#include "platform/tests/TempDir.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(IsPathExist, RootsRelativeNamesAndRealPaths)
{
    qv::test::TempDir dir;
    qv::test::MakeDir(dir / "folder");
    qv::test::WriteFile(dir / "file.txt", "x");
    const std::pair<std::string, int> cases[] = {
        {"/", 1},
        {".", 1},
        {"..", 1},
        {"./", 1},
        {"../", 1},
        {dir / "folder", 1},
        {dir / "folder/", 1},
        {dir / "file.txt", 1},
        {dir / "missing", 0},
        {dir / "missing/", 0},
        {"", 0},
        {"Q:\\", 0},  // no drive letters here
    };
    for (const auto& [path, exists] : cases)
        EXPECT_EQ(IsPathExist(path.c_str()), exists) << path;
    EXPECT_EQ(IsPathExist(nullptr), 0);
}

TEST(SectionLock, HoldsTheSectionForItsLifeAndIgnoresNull)
{
    qv::CCriticalSection section;
    {
        CSectionLock lock(&section);
        bool taken = true;
        // TryLock runs on another thread so the result shows whether the section is held, not
        // whether its owner may take it again.
        std::thread other([&] { taken = section.TryLock(); });
        other.join();
        EXPECT_FALSE(taken);
    }
    bool taken = false;
    std::thread other([&] {
        taken = section.TryLock();
        if (taken)
            section.Unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
    CSectionLock nothing(nullptr);
}

class Counted : public IRefCounted {
public:
    // refs starts at 1 as for a fresh object, so a single Release brings it to 0.
    long AddRef() override { return ++refs; }
    long Release() override { return --refs; }
    long refs = 1;
};

TEST(ReleasePtr, ReleasesOnceOnReleaseAndOnDestruction)
{
    Counted a, b;
    {
        CReleasePtr holder;
        holder.Attach(&a);
        holder.Release();
        EXPECT_EQ(a.refs, 0);
        EXPECT_EQ(holder.Get(), nullptr);
        // A second Release on the emptied holder must leave the count alone.
        holder.Release();
        EXPECT_EQ(a.refs, 0);
        // b is left attached, so only the holder's destruction can bring its count to 0.
        holder.Attach(&b);
    }
    EXPECT_EQ(b.refs, 0);
}

}  // namespace
