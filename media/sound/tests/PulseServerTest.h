#pragma once
// Fixture of the tests that run against a private PulseAudio server.

#include <gtest/gtest.h>

#include "media/sound/PulseSoundBackend.h"
#include "media/sound/tests/PrivatePulseServer.h"

class PulseServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivatePulseServer::Available())
            GTEST_SKIP() << "the pulseaudio program is not installed (scripts/setup-deps.sh installs it)";
        std::string error;
        ASSERT_TRUE(m_server.Start(error)) << error;
    }

    PrivatePulseServer m_server;
    CPulseSoundBackend m_backend;
};
