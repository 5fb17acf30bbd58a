// The tests' own X server keeps its state when its last client leaves: an X server that resets
// then refuses whoever connects meanwhile, and the next program a test starts finds no display.
// It holds its display number against a server started on the same number in another network
// namespace, which would otherwise replace the socket file programs in private networks use.
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// A server started on our number from a private network (where our abstract socket is not seen)
// is refused by the lock, and our socket file stays ours: a program in a private network still
// reaches our server through it. An intruder that is not refused runs until the bound ends it,
// and its end removes the socket file.
TEST(PrivateXServerE2ETest, HoldsItsNumberAgainstAServerInAnotherNetwork) {
    engine_test::PrivateXServer server(320, 240);
    ASSERT_TRUE(server.started()) << server.error();
    const std::string number = server.display().substr(1);
    const std::string socketFile = "/tmp/.X11-unix/X" + number;
    struct stat before {};
    ASSERT_EQ(::stat(socketFile.c_str(), &before), 0) << "no socket file " << socketFile;

    const engine_test::CommandResult intruder = engine_test::runCommand(
        {"unshare", "-rn", "Xvfb", server.display(), "-nolisten", "tcp"}, {}, 10.0);
    EXPECT_TRUE(intruder.ended) << "an Xvfb in another network ran on " << server.display();
    EXPECT_NE(intruder.exitCode, 0) << intruder.summary();
    EXPECT_NE(intruder.errors.find("already active for display " + number), std::string::npos)
        << intruder.summary();

    struct stat after {};
    ASSERT_EQ(::stat(socketFile.c_str(), &after), 0) << socketFile << " is gone";
    EXPECT_EQ(after.st_ino, before.st_ino) << socketFile << " was replaced";
    const engine_test::CommandResult reached =
        engine_test::runCommand({"unshare", "-rn", "xdpyinfo", "-display", server.display()});
    EXPECT_TRUE(reached.succeeded()) << reached.summary();
    EXPECT_EQ(server.gone(), "");
}

}  // namespace
