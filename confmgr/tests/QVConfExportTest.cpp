// The shared library's exports, used as the client uses them.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "confmgr/ChairRefusal.h"
#include "confmgr/IConfManager.h"
#include "confmgr/KickCause.h"

// Every plain form of new and delete, so that a test can make allocations of one size fail
// as they would when memory runs out (all of them pair malloc with free).
namespace {
// The size whose allocations fail; 0 turns failing off. It is atomic because threads of the
// library may allocate while a test sets it.
std::atomic<std::size_t> g_failSize{0};

void* Allocate(std::size_t size)
{
    if (size != 0 && size == g_failSize.load())
        return nullptr;
    // A zero-byte request gets one byte, so success never yields null, which operator new must not
    // return for size 0.
    return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    // The throwing forms keep the standard contract (a failed size throws std::bad_alloc), while
    // the nothrow forms below return null.
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
// Every delete form uses free, matching the malloc in Allocate; the sized and nothrow forms ignore
// their extra argument.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

TEST(QVConfExportTest, CreateAndDestroy)
{
    // Destroying null is accepted. A fresh manager has no members and user ID 0, and with no
    // connection PollRecv gives -1 both before and after CloseConf.
    QV_DestroyConfManager(nullptr);
    IConfManager* manager = QV_CreateConfManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetUserManager()->GetUserCount(), 0);
    EXPECT_EQ(+manager->GetConfInfo()->wUserID, 0);
    EXPECT_EQ(manager->PollRecv(), -1);
    manager->CloseConf();
    EXPECT_EQ(manager->PollRecv(), -1);
    QV_DestroyConfManager(manager);
}

TEST(QVConfExportTest, PollLimitIsSetThroughTheExport)
{
    // The poll-limit export accepts a null manager too; a limit of 0 on a real manager still
    // leaves PollRecv at -1.
    QV_SetConfPollLimit(nullptr, 0);
    IConfManager* manager = QV_CreateConfManager();
    ASSERT_NE(manager, nullptr);
    QV_SetConfPollLimit(manager, 0);
    EXPECT_EQ(manager->PollRecv(), -1) << "still nothing to poll without a connection";
    QV_DestroyConfManager(manager);
}

TEST(QVConfExportTest, CreateGivesNullWhenItsBuffersCannotBeAllocated)
{
    // Only allocations of exactly 65536 bytes fail. The size is reset before any assertion so
    // gtest's own allocations succeed; the create export must turn the failure into null, which
    // destroy then accepts.
    g_failSize = 65536;  // the receive and send buffers
    IConfManager* manager = QV_CreateConfManager();
    g_failSize = 0;
    EXPECT_EQ(manager, nullptr);
    QV_DestroyConfManager(manager);
}

TEST(QVConfExportTest, ChairRefusalAndKickCauseAreNoneWithoutAnAnswer)
{
    // Both getters take null and give 0. A fresh manager reports no refusal and KICK_BY_CHAIR as
    // its kick cause.
    EXPECT_EQ(QV_GetChairRefusal(nullptr), 0);
    EXPECT_EQ(QV_GetKickCause(nullptr), 0);
    IConfManager* manager = QV_CreateConfManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(QV_GetChairRefusal(manager), 0);
    EXPECT_EQ(QV_GetKickCause(manager), KICK_BY_CHAIR);
    QV_DestroyConfManager(manager);
}
