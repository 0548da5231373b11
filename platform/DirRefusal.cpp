/*
 * Turns a DirRefusal into English: Text names the folder and what is wrong with it, and Remedy
 * gives a shell step or setting that would help, or nothing when no plain step does.
 */
#include "platform/DirRefusal.h"

namespace qv {

std::string DirRefusal::Text() const
{
    switch (reason) {
    case Reason::kNone: return {};
    case Reason::kNotAFolder: return folder + " is not a folder";
    case Reason::kOtherOwner: return folder + " belongs to user " + std::to_string(owner);
    case Reason::kOthersMayWrite: return folder + " may be written by other users";
    case Reason::kGroupMayWrite: return folder + " may be written by other users (the members of group " + group + ")";
    case Reason::kOther: break;
    }
    // kOther carries its own words in detail; with no folder, as when there is no home, the detail
    // stands alone.
    return folder.empty() ? detail : folder + " " + detail;
}

std::string DirRefusal::Remedy() const
{
    switch (reason) {
    // The folder ends in '/', which is cut so the file itself is named: "/h/u/quvelan/" gives
    // "move /h/u/quvelan away".
    case Reason::kNotAFolder: return "move " + folder.substr(0, folder.size() - 1) + " away";
    case Reason::kOthersMayWrite:
    case Reason::kGroupMayWrite: return "chmod go-w " + folder;
    case Reason::kOtherOwner: return "set XDG_DATA_HOME to a folder of your own";
    case Reason::kNone:
    case Reason::kOther: break;
    }
    return {};
}

}  // namespace qv
