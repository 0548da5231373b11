/*
 * Confines the calling process with Landlock and a seccomp filter. ConfineSelf asks the kernel for
 * its Landlock version. It builds a ruleset that handles every file right that version knows, plus
 * TCP bind and connect and abstract-socket and signal scoping where supported. It adds one
 * path-beneath rule per listed path, with rights by list, sets no-new-privileges, restricts
 * itself, then installs the BPF filter. The result tells apart missing Landlock, a failure while
 * applying it, Landlock without the filter, and full confinement.
 */
#include "docconv/SelfConfinement.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv::doc {

namespace {

// The rights by version, named here: the system's headers may be older than the kernel.
constexpr std::uint64_t kExecute = 1ULL << 0;
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;
constexpr std::uint64_t kMakeSock = 1ULL << 9;
constexpr std::uint64_t kRefer = 1ULL << 13;     // version 2
constexpr std::uint64_t kTruncate = 1ULL << 14;  // version 3
constexpr std::uint64_t kIoctlDev = 1ULL << 15;  // version 5
// Rights a rule on a non-directory may carry; AddRule masks directory-only rights such as kReadDir
// and kMakeSock out for such paths, which the kernel would otherwise reject.
constexpr std::uint64_t kFileRights = kExecute | kWriteFile | kReadFile | kTruncate | kIoctlDev;
constexpr std::uint64_t kNetBindTcp = 1ULL << 0;  // version 4
constexpr std::uint64_t kNetConnectTcp = 1ULL << 1;
constexpr std::uint64_t kScopeAbstractUnix = 1ULL << 0;  // version 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;

// The ruleset's attributes as the newest kernels read them; an older one takes the larger
// struct as long as what it does not know is zero.
struct RulesetAttr {
    // The field order and widths follow landlock_ruleset_attr: handled file rights, handled
    // network rights, scopes.
    std::uint64_t handledFs = 0;
    std::uint64_t handledNet = 0;
    std::uint64_t scoped = 0;
};

std::uint64_t HandledFs(int abi)
{
    // Bits 0 to 12 are the version-1 file rights, so (1 << 13) - 1 handles all thirteen; later
    // rights are added only when the version has them, since a ruleset naming an unknown right is
    // rejected.
    std::uint64_t rights = (1ULL << 13) - 1;
    if (abi >= 2)
        rights |= kRefer;
    if (abi >= 3)
        rights |= kTruncate;
    if (abi >= 5)
        rights |= kIoctlDev;
    return rights;
}

// Closes its descriptor when it leaves scope, so every return path in AddRule and ConfineSelf
// releases it; copying is deleted, so no descriptor is closed twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Allows rights below path (of them, what a file can have when it is one); a path that
// does not exist is left out.
bool AddRule(int ruleset, const std::string& path, std::uint64_t rights, std::uint64_t handled, std::string* why)
{
    const Fd fd(open(path.c_str(), O_PATH | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ENOENT || errno == ENOTDIR || errno == EACCES;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0)
        return false;
    landlock_path_beneath_attr rule{};
    rule.parent_fd = fd.get();
    // Only rights the ruleset handles are granted; on a regular file the read list's rights shrink
    // to kExecute | kReadFile.
    rule.allowed_access = rights & handled & (S_ISDIR(st.st_mode) ? ~0ULL : kFileRights);
    // A rule with nothing left, such as a socket entry naming a file (kMakeSock & kFileRights is
    // 0), is skipped rather than passed to the kernel.
    if (rule.allowed_access == 0)
        return true;
    if (syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
        *why = "landlock_add_rule " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
constexpr bool kHasX32 = true;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
constexpr bool kHasX32 = false;
#else
#error "no seccomp filter for this architecture"
#endif

// socket() but for local stream sockets (the office program's own pipe) and connect()
// are refused, and io_uring, through which both could be reached unseen, is missing.
// System calls of another architecture end the process.
bool InstallFilter(std::string* why)
{
    // Offsets into seccomp_data; the arguments are 64-bit, and a word load at args[n] reads their
    // low 32 bits on these little-endian architectures.
    constexpr std::uint32_t kNr = offsetof(seccomp_data, nr);
    constexpr std::uint32_t kArch = offsetof(seccomp_data, arch);
    constexpr std::uint32_t kArg0 = offsetof(seccomp_data, args[0]);
    constexpr std::uint32_t kArg1 = offsetof(seccomp_data, args[1]);
    // Refused calls fail with EACCES; missing ones fail with ENOSYS, as if the kernel lacked them.
    constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA);
    constexpr std::uint32_t kMissing = SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA);
    // Jump offsets count instructions after the current one, given as (true, false): a socket
    // mismatch skips 6 to the final allow, a non-AF_UNIX family skips 3 to the refusal, and
    // SOCK_STREAM skips 1 over the refusal to the allow.
    const sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArch),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kNr),
        // x32 system calls share the architecture's number space above this bit.
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, kHasX32 ? 0x40000000u : 0xFFFFFFFFu, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kMissing),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_connect, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_enter, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_register, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kMissing),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 6),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArg0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArg1),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xF),  // the type without its flags
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOCK_STREAM, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                             const_cast<sock_filter*>(filter)};
    // PR_SET_SECCOMP needs no-new-privileges or CAP_SYS_ADMIN; ConfineSelf sets no-new-privileges
    // before calling this.
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        *why = std::string("seccomp filter: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

int LandlockAbi()
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    // With a null attribute and the version flag, the call returns the highest Landlock ABI
    // version; a failure becomes 0.
    return abi > 0 ? static_cast<int>(abi) : 0;
}

ConfineResult ConfineSelf(const ConfinementRules& rules, std::string* why)
{
    const int abi = LandlockAbi();
    // abi is below 1 only when that call failed, so errno still holds its error.
    if (abi < 1) {
        *why = std::string("Landlock: ") + std::strerror(errno);
        return ConfineResult::kNoLandlock;
    }
    RulesetAttr attr;
    attr.handledFs = HandledFs(abi);
    // TCP rights are handled but no network rule is ever added, so every TCP bind and connect is
    // denied.
    if (abi >= 4)
        attr.handledNet = kNetBindTcp | kNetConnectTcp;
    // Scoping blocks connecting to abstract Unix sockets and signalling processes outside this
    // Landlock domain.
    if (abi >= 6)
        attr.scoped = kScopeAbstractUnix | kScopeSignal;
    const Fd ruleset(static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0)));
    if (ruleset.get() < 0) {
        *why = std::string("landlock_create_ruleset: ") + std::strerror(errno);
        return ConfineResult::kNoLandlock;
    }
    const struct {
        const std::vector<std::string>& paths;
        std::uint64_t rights;
    } kinds[] = {
        {rules.read, kExecute | kReadFile | kReadDir},
        {rules.write, ~0ULL},
        {rules.devices, kReadFile | kWriteFile | kTruncate},
        {rules.sockets, kMakeSock},
    };
    for (const auto& kind : kinds) {
        for (const std::string& path : kind.paths) {
            if (!AddRule(ruleset.get(), path, kind.rights, attr.handledFs, why))
                return ConfineResult::kFailed;
        }
    }
    // An unprivileged process needs no-new-privileges for landlock_restrict_self, and the seccomp
    // filter relies on it too.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        *why = std::string("no new privileges: ") + std::strerror(errno);
        return ConfineResult::kFailed;
    }
    // From here the rules bind this thread and whatever it later starts; the ruleset descriptor
    // closes on return.
    if (syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0) {
        *why = std::string("landlock_restrict_self: ") + std::strerror(errno);
        return ConfineResult::kFailed;
    }
    // A filter failure leaves Landlock in force, so kNoFilter still means the path rules hold.
    return InstallFilter(why) ? ConfineResult::kConfined : ConfineResult::kNoFilter;
}

}  // namespace qv::doc
