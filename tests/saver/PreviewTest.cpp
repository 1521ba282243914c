// Preview mode on a real X server (run under Xvfb): the host's preview window is created by the test
// on its own X connection, the form must end up inside it, and the program must end when it goes away.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <xcb/xcb.h>

#include "saver/ScreenSaver.h"
#include "support/WaitFor.h"

namespace fs = std::filesystem;
using namespace ovalon;

namespace {

// Each test makes its own X connection and a mapped 152x112 window on the root, at 40,30, which
// stands in for the host's preview window; its id goes to the saver as the "/p" argument.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host window and the form must share one X server, so the test needs the xcb
        // platform.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
        Connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(Connection), 0);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
        Host = xcb_generate_id(Connection);
        xcb_create_window(Connection, XCB_COPY_FROM_PARENT, Host, screen->root, 40, 30, 152, 112, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(Connection, Host);
        xcb_aux_sync();
    }
    void TearDown() override {
        if (Connection) xcb_disconnect(Connection);
    }
    // A round trip: waiting for the reply to a focus query makes the server finish all earlier
    // requests first, so the host window exists (or is gone) before the saver looks at it.
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
    }

    std::unique_ptr<QWidget> MakeForm(const std::string& window) {
        auto form = std::make_unique<QWidget>();
        Saver = new TScreenSaver(form.get());
        Saver->SetArguments({"/p", window});
        Saver->SetTerminateHandler([this] { ++Terminated; });
        // Previewed starts at 1, not 0, so an OnPreview call that passes no host id still fails
        // the comparison with Host.
        Saver->OnPreview = [this](QObject*, std::uint32_t id) { Previewed = id; };
        return form;
    }

    // Pumps events in slices of at most 20 ms until the handler runs or ms elapse; it returns true
    // only for exactly one termination.
    bool WaitForTerminate(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (Terminated == 0 && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Terminated == 1;
    }

    xcb_connection_t* Connection = nullptr;
    xcb_window_t Host = 0;
    TScreenSaver* Saver = nullptr;
    std::uint32_t Previewed = 1;
    int Terminated = 0;
};

TEST_F(PreviewTest, FormIsPlacedIntoThePreviewWindowAndTheProgramEndsWithIt) {
    auto form = MakeForm(std::to_string(Host));
    Saver->Loaded();
    EXPECT_EQ(Previewed, Host);
    EXPECT_EQ(form->size(), QSize(152, 112));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->cursor().shape(), Qt::BlankCursor);
    EXPECT_FALSE(form->isVisible());

    // The saver program shows its form when the message loop starts.
    form->show();
    QCoreApplication::processEvents();
    xcb_aux_sync();
    // The form's X window must have been placed into Host, at 0,0, filling its 152x112.
    const auto formWindow = static_cast<xcb_window_t>(form->winId());
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(Connection, xcb_query_tree(Connection, formWindow), nullptr);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->parent, Host);
    std::free(tree);
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, formWindow), nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->x, 0);
    EXPECT_EQ(g->y, 0);
    EXPECT_EQ(g->width, 152);
    EXPECT_EQ(g->height, 112);
    std::free(g);

    // For 700 ms, while Host lives, no termination may happen.
    EXPECT_FALSE(WaitForTerminate(700));   // still there: the preview goes on
    xcb_destroy_window(Connection, Host);
    xcb_aux_sync();
    EXPECT_TRUE(WaitForTerminate(ovalon::testing::WaitDeadlineMs));
}

TEST_F(PreviewTest, APreviewWindowThatDoesNotExistEndsTheProgram) {
    for (const std::string window : {"abc", "4000000"}) {
        SCOPED_TRACE(window);
        // Terminated is reset each round because WaitForTerminate wants exactly one call.
        Terminated = 0;
        auto form = MakeForm(window);
        Saver->Loaded();
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(WaitForTerminate(ovalon::testing::WaitDeadlineMs));
    }
}

}   // namespace
