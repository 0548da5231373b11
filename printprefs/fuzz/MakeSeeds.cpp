// Writes the seeds of the settings block reader: the driver's default block, one without
// a marker, one cut short inside the private block, and the bare public fields.

#include <fstream>
#include <string>

#include "printprefs/VirtualPrinter.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = std::string(argv[1]) + "/printer_devmode/";
    const std::string block = qv::printer::DefaultBlock("Oblimar Printer");
    std::string noMarker = block;
    noMarker[qv::printer::kBlockStart] = 0;
    const std::pair<const char*, std::string> seeds[] = {
        {"default", block},
        {"no_marker", noMarker},
        {"cut_short", block.substr(0, qv::printer::kBlockStart + 600)},
        {"public_only", block.substr(0, qv::printer::kDevModeSize)},
    };
    for (const auto& [name, bytes] : seeds)
        std::ofstream(dir + name, std::ios::binary) << bytes;
    return 0;
}
