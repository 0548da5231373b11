#pragma once
// What the reference conference server serves: rooms, users, the client version it
// expects and the endpoints it hands out to members who enter a room.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ConfServerRoom {
    std::uint32_t id = 0;
    std::string name;  // UTF-8
    std::uint16_t capacity = 16;
    std::string password;   // chair password; empty = nobody may take the chair by password
    std::uint8_t mode = 0;  // 1 = chair mode, other = free mode
};

struct ConfServerEndpoint {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;
    std::uint32_t password = 0;
};

struct ConfServerUpdate {
    bool offered = false;
    std::string fileAddress = "127.0.0.1";
    std::uint16_t filePort = 0;
    std::uint32_t fileConfId = 0;
    std::uint32_t filePassword = 0;
    std::uint8_t fileId[16] = {};  // the installer's file id (its GUID's bytes)
};

struct ConfServerConfig {
    std::string version = "1.0.0.1";
    std::vector<ConfServerRoom> rooms;
    std::map<std::string, std::string> users;  // name -> password, both UTF-8
    ConfServerEndpoint av, whiteboard, screen, media;
    ConfServerEndpoint file;
    std::string fileUser;
    std::string filePassword;
    // Conference servers listed in the version answer ("address:port" each).
    std::vector<std::string> servers;
    ConfServerUpdate update;

    // Reads an ini file:
    //   [server]   version=, servers=addr:port;addr:port
    //   [users]    name=password
    //   [room.N]   id=, name=, capacity=, password=, mode=
    //   [av] [whiteboard] [screen] [media]   address=, port=, password= (a number)
    //   [file]     address=, port=, user=, password=
    //   [update]   offered=, address=, port=, confid=, password=, guid= (the installer's GUID text)
    // Returns false (and a reason) when the file is missing or holds no room.
    static bool Load(const std::string& path, ConfServerConfig& config, std::string& error);
};
