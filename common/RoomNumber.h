#pragma once
// A room id as the room-switch program carries it to the restarted client: 1 to 9 decimal
// digits. It keeps the id in 10 bytes, and a longer one cut short would name another room;
// the client checks a chair's order by the same rule before it leaves its room.

#include <cstddef>
#include <string_view>

namespace qv {

constexpr std::size_t kMaxRoomNumberDigits = 9;

inline bool IsRoomNumber(std::string_view text)
{
    if (text.empty() || text.size() > kMaxRoomNumberDigits)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace qv
