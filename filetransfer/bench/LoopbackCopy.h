#pragma once
// The yardstick of the file transfer benchmarks: what the system's own tools reach with
// the same bytes on loopback.

#include <cstddef>
#include <string>

namespace qvbench {

// `cat source` into one end of a loopback TCP connection; a thread reads the other end
// and writes what arrives into target (empty: drops it). The bytes that arrived.
std::size_t CatIntoLoopbackSocket(const std::string& source, const std::string& target);

}  // namespace qvbench
