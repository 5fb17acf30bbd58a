// The tests' own X server keeps its state when its last client leaves: an X server that resets
// then refuses whoever connects meanwhile, and the next program a test starts finds no display.
#include <string>

#include <gtest/gtest.h>

#include "engine/testing/PrivateXServer.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

namespace {

TEST(PrivateXServerTest, KeepsItsStateWhenItsLastClientLeaves) {
    engine_test::PrivateXServer server(320, 240);
    ASSERT_TRUE(server.started()) << server.error();
    const unsigned char value[] = "kept";
    {
        Display* display = XOpenDisplay(server.display().c_str());
        ASSERT_NE(display, nullptr);
        const Atom name = XInternAtom(display, "VELORIN_TEST_MARK", False);
        XChangeProperty(display, DefaultRootWindow(display), name, XA_STRING, 8, PropModeReplace,
                        value, 4);
        XSync(display, False);
        XCloseDisplay(display);  // the server's only client leaves
    }
    // A reset would have cleared the root window's properties (and every atom).
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr) << "the server refused the next client";
    const Atom name = XInternAtom(display, "VELORIN_TEST_MARK", True);
    std::string read;
    if (name != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), name, 0, 16, False, XA_STRING,
                               &type, &format, &items, &after, &data) == Success &&
            data != nullptr) {
            read.assign(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
    }
    XCloseDisplay(display);
    EXPECT_EQ(read, "kept");
}

}  // namespace
