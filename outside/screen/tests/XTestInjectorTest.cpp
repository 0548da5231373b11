// The XTest injector against a private Xvfb: a viewer's pointer move and click land on
// the display where the session says, and keys find the display's key codes.

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "outside/screen/RemoteControlProtocol.h"
#include "outside/screen/XTestInjector.h"
#include "outside/screen/tests/XvfbServer.h"

namespace {

TEST(XTestInjector, MovesThePointerAndKnowsTheKeys)
{
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup-deps.sh installs it)";
    XvfbServer xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.Start("320x240x24", error)) << error;
    auto injector = CXTestInjector::Open(xvfb.Display().c_str());
    ASSERT_NE(injector, nullptr);

    for (const auto& [x, y] : {std::pair{33, 44}, std::pair{300, 7}}) {
        injector->Inject(kRcMouseMove, 0, x, y);
        injector->Inject(kRcLButtonDown, 1, x, y);
        injector->Inject(kRcLButtonUp, 0, x, y);
        xcb_connection_t* c = xcb_connect(xvfb.Display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(c), 0);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // The injector's requests travel on its own connection, which the server may
        // serve after ours: ask until they have been applied.
        int atX = -1, atY = -1, mask = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            xcb_query_pointer_reply_t* at = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
            ASSERT_NE(at, nullptr);
            atX = at->root_x;
            atY = at->root_y;
            mask = at->mask & XCB_KEY_BUT_MASK_BUTTON_1;
            std::free(at);
        } while ((atX != x || atY != y || mask != 0) && std::chrono::steady_clock::now() < until);
        EXPECT_EQ(atX, x);
        EXPECT_EQ(atY, y);
        EXPECT_EQ(mask, 0);  // released again
        xcb_disconnect(c);
    }
    EXPECT_NE(injector->KeyCode('A'), 0);
    EXPECT_NE(injector->KeyCode(0x0D), 0);  // return
    EXPECT_EQ(injector->KeyCode(0xFF), 0);  // no such virtual key
    // Every punctuation key of a US keyboard: ; = , - . / ` [ \ ] '
    for (const std::uint32_t vk : {0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE})
        EXPECT_NE(injector->KeyCode(vk), 0) << "virtual key " << vk;
}

TEST(XTestInjector, NoDisplayNoInjector)
{
    EXPECT_EQ(CXTestInjector::Open(":4711"), nullptr);
}

}  // namespace
