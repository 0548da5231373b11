/*
 * Turns the upgrade program's argument vector into ST_UPGRADE_ARGS: texts are copied cut to their
 * buffers, numbers are read as unsigned decimal, and the password comes from readSecret when its
 * argument is "-".
 */
#include "tools/upgrade/UpgradeArgs.h"

#include <cstdlib>
#include <cstring>

namespace {

void CopyBounded(char* out, std::size_t size, const char* text)
{
    // strncpy leaves no terminator when text fills the buffer, so the last byte is set: a
    // 40-character address keeps 31.
    std::strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

int ToInt(const char* text)
{
    // The numbers are decimal; a password may use all 32 bits.
    return int(std::uint32_t(std::strtoul(text, nullptr, 10)));
}

}  // namespace

bool ParseUpgradeArgs(int argc, const char* const* argv, const std::function<std::string()>& readSecret,
                      ST_UPGRADE_ARGS& args)
{
    // The server's address is never taken for an option.
    if (argc < 8 || argv == nullptr || argv[1][0] == '-')
        return false;
    // Reset first, so a field left unset (an unreadable GUID, no readSecret) stays zero.
    args = ST_UPGRADE_ARGS{};
    CopyBounded(args.szServerIp, sizeof args.szServerIp, argv[1]);
    args.wPort = WORD(ToInt(argv[2]));
    args.nConfID = ToInt(argv[3]);
    if (std::strcmp(argv[4], "-") == 0)
        args.nFilePwd = readSecret ? ToInt(readSecret().c_str()) : 0;
    else
        args.nFilePwd = ToInt(argv[4]);
    qvfile::FileIdFromGuidText(argv[5], args.fileId);
    CopyBounded(args.szInstaller, sizeof args.szInstaller, argv[6]);
    args.nHideCancel = ToInt(argv[7]);
    return true;
}
