#pragma once
// A conference recording read back whole, for the tests that check what was recorded.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "outside/recfile/RecFormat.h"

namespace rectest {

struct Record {
    std::uint16_t type = 0;
    std::uint32_t flag = 0;
    std::uint32_t timeMs = 0;
    std::vector<std::uint8_t> data;
    std::string Text() const { return std::string(data.begin(), data.end()); }
};

struct Recording {
    bool opened = false;
    bool hasHeader = false;
    std::array<std::uint8_t, kRecHeaderSize> header{};
    std::vector<std::array<std::uint8_t, kRecStreamSize>> streams;
    std::vector<Record> records;

    std::vector<Record> OfType(std::uint16_t type) const;
    std::uint32_t HeaderInt(std::size_t offset) const;
};

Recording ReadRecording(const std::string& path);

// The .qrf files in a folder, sorted by name.
std::vector<std::string> RecordingsIn(const std::string& folder);

}  // namespace rectest
