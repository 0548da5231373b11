#pragma once
// Why a folder is not trusted to hold the user's files: which folder and what is wrong with
// it, so that a program can say so in its own words and language, and say what to change.

#include <string>
#include <utility>

#include "platform/WinTypes.h"

namespace qv {

class QV_EXPORT DirRefusal {
public:
    enum class Reason {
        kNone,
        kNotAFolder,      // a file (or a link where none may be) where a folder should be
        kOtherOwner,      // it belongs to another user (owner)
        kOthersMayWrite,  // every user may write it
        kGroupMayWrite,   // the members of group may write it, and it is not the user's own
        kOther,           // it cannot be reached, made or opened; no home (detail says)
    };

    DirRefusal() = default;
    DirRefusal(Reason why, std::string folder) : reason(why), folder(std::move(folder)) {}

    Reason reason = Reason::kNone;
    std::string folder;  // "/a/b/"; empty when no folder is concerned (no home)
    unsigned owner = 0;  // kOtherOwner
    std::string group;   // kGroupMayWrite: the group's name, else its number
    std::string detail;  // kOther: what went wrong, in English

    // The English line: "<folder> <what is wrong>".
    std::string Text() const;
    // What the user changes, in English ("chmod go-w /home/u/"); empty when nothing plain helps.
    std::string Remedy() const;
};

}  // namespace qv
