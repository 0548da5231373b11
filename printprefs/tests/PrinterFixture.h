#pragma once
// Gives each test its own configuration and runtime folders, so emulated printers and key
// store values of one test never meet another's.

#include <gtest/gtest.h>

#include <string>

class PrinterFolders : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The printer's settings block as it is on disk.
    static std::string Block(const std::string& printer);

    std::string m_root;
};
