/*
 * Builds a ConfServerConfig from an ini file through qv::IniFile, reading one key at a time with a
 * default for any key that is absent. Load clears the target and then fills it in this order: the
 * semicolon-separated server list, the users section, every section whose name starts with "room."
 * and has a nonzero id, the endpoint sections through ReadEndpoint, and the update offer. It fails
 * in two cases. If the file does not exist, config is left untouched. If no room was collected,
 * config keeps everything else that was read.
 */
#include "testing/servers/conference/ConfServerConfig.h"

#include <cstdlib>
#include <cstring>

#include "filetransfer/FileCmd.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace {

// Base 10; text that is not a number yields 0, and values up to 4294967295 (such as 4000000000 for
// an endpoint password) come through intact.
std::uint32_t ToU32(const std::string& text)
{
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// The address defaults to loopback and the port to 0 when the section or key is missing.
ConfServerEndpoint ReadEndpoint(const std::string& section, const std::string& path)
{
    using qv::IniFile;
    ConfServerEndpoint endpoint;
    endpoint.address = IniFile::GetString(section, "address", "127.0.0.1", path, 15);
    endpoint.port = static_cast<std::uint16_t>(IniFile::GetInt(section, "port", 0, path));
    endpoint.password = ToU32(IniFile::GetString(section, "password", "0", path));
    return endpoint;
}

}  // namespace

bool ConfServerConfig::Load(const std::string& path, ConfServerConfig& config, std::string& error)
{
    using qv::IniFile;
    if (!qv::FileExists(path)) {
        error = "configuration file not found: " + path;
        return false;
    }
    // The reset is needed because servers and rooms are appended below, so a reused config would
    // otherwise keep the entries from an earlier load.
    config = ConfServerConfig();
    config.version = IniFile::GetString("server", "version", "1.0.0.1", path, 11);
    const std::string servers = IniFile::GetString("server", "servers", "", path);
    std::size_t start = 0;
    // Empty items are skipped: "a;;b;" gives "a" and "b", and the trailing ';' moves start to
    // size(), which ends the loop.
    while (start < servers.size()) {
        std::size_t end = servers.find(';', start);
        if (end == std::string::npos)
            end = servers.size();
        if (end > start)
            config.servers.push_back(servers.substr(start, end - start));
        start = end + 1;
    }
    for (const auto& [name, password] : IniFile::Section("users", path))
        config.users[name] = password;
    for (const std::string& section : IniFile::SectionNames(path)) {
        // This keeps only section names that begin with "room.".
        if (section.rfind("room.", 0) != 0)
            continue;
        ConfServerRoom room;
        room.id = ToU32(IniFile::GetString(section, "id", "0", path));
        // A room without a name is called after its section, e.g. "room.2".
        room.name = IniFile::GetString(section, "name", section, path);
        room.capacity = static_cast<std::uint16_t>(IniFile::GetInt(section, "capacity", 16, path));
        room.password = IniFile::GetString(section, "password", "", path);
        room.mode = static_cast<std::uint8_t>(IniFile::GetInt(section, "mode", 0, path));
        // A room whose id is missing or 0 is dropped silently.
        if (room.id != 0)
            config.rooms.push_back(room);
    }
    config.av = ReadEndpoint("av", path);
    config.whiteboard = ReadEndpoint("whiteboard", path);
    config.screen = ReadEndpoint("screen", path);
    config.media = ReadEndpoint("media", path);
    config.file = ReadEndpoint("file", path);
    config.fileUser = IniFile::GetString("file", "user", "", path, 63);
    config.filePassword = IniFile::GetString("file", "password", "", path, 31);
    config.update.offered = IniFile::GetInt("update", "offered", 0, path) != 0;
    config.update.fileAddress = IniFile::GetString("update", "address", "127.0.0.1", path, 15);
    config.update.filePort = static_cast<std::uint16_t>(IniFile::GetInt("update", "port", 0, path));
    config.update.fileConfId = ToU32(IniFile::GetString("update", "confid", "0", path));
    config.update.filePassword = ToU32(IniFile::GetString("update", "password", "0", path));
    qvfile::FileId installer{};
    // When the GUID text does not parse, fileId keeps the zero bytes set by the reset.
    if (qvfile::FileIdFromGuidText(IniFile::GetString("update", "guid", "", path, 38).c_str(), installer))
        std::memcpy(config.update.fileId, installer.data(), installer.size());
    if (config.rooms.empty()) {
        error = "no [room.N] section with an id in " + path;
        return false;
    }
    return true;
}
