// Painting: the peer probe that every paint runs first, seen through the calls
// the program makes, with windows of the test placed around the dialog in the
// Z order; and the minimised dialog drawing its icon.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

#include "ChromeSupport.h"

namespace chrome_tests {
namespace {

using namespace inspector;

constexpr std::uint32_t probeMessage = WM_COPYDATA;
constexpr std::uint32_t probeWParam = 1234567890;
constexpr std::int32_t textLimit = 2000;

// Who the walk should post to: nobody, the dialog itself, or one of the test's windows.
struct Target {
    enum Kind { Nobody, Dialog, Decoy } kind;
    int decoy = 0;
};

struct ProbeCase {
    const char* name;
    std::vector<std::string> above;  // the test's windows above the dialog, top first
    std::vector<std::string> below;  // the test's windows below the dialog (the dialog on top)
    Target target;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class PaintProbe : public testing::TestWithParam<ProbeCase> {};

// Says what the platform answered the program's post, once per run: the platform
// decides whether a posted WM_COPYDATA is delivered, not the program.
void reportPostResults(const std::vector<Event>& sent) {
    static bool reported = false;
    if (reported || sent.empty()) return;
    reported = true;
    std::cout << "Observed: the platform answered the probe's post with result " << sent.front().result
              << " and error " << sent.front().error << ".\n";
}

TEST_P(PaintProbe, PostsOnceToTheFirstMatchBelowTheTop) {
    const ProbeCase& c = GetParam();
    FrontEnd app;
    Inspector inspector(app.dialog);
    std::vector<std::unique_ptr<chrome_tests::Decoy>> above;
    std::vector<std::unique_ptr<chrome_tests::Decoy>> below;
    for (const std::string& caption : c.above) above.push_back(std::make_unique<chrome_tests::Decoy>(caption));
    for (const std::string& caption : c.below) below.push_back(std::make_unique<chrome_tests::Decoy>(caption));
    // Topmost windows stay above all others; made topmost from the bottom up,
    // the first of the list ends on top.
    if (c.above.empty()) makeTopmost(app.dialog.handle(), true);
    for (auto it = above.rbegin(); it != above.rend(); ++it) makeTopmost((*it)->handle(), true);
    const HWND top = c.above.empty() ? app.dialog.handle() : above.front()->handle();
    ASSERT_EQ(GetTopWindow(nullptr), top) << describeZOrder();

    ASSERT_GT(inspector.startRecording(), 0) << "the program imports none of the recorded functions";
    repaint(app.dialog);
    const std::vector<Event> all = inspector.events();
    const std::vector<Event> walk = newestWalk(all);
    const std::string seen = describe(all) + "\n" + describeZOrder();

    ASSERT_FALSE(walk.empty()) << "the paint ran no probe\n" << seen;
    EXPECT_EQ(walkCount(all), 1) << seen;
    EXPECT_EQ(walk.front().result, static_cast<std::int32_t>(handleValue(top))) << seen;
    EXPECT_EQ(walk.front().a, 0u) << "GetTopWindow was asked about a parent\n" << seen;
    // Each step reads the next window's caption with the probe's limit, from the top down.
    std::uint32_t previous = handleValue(top);
    for (const Event& e : walk) {
        if (e.kind == kGetNextWindow) {
            EXPECT_EQ(e.hwnd, previous) << "the walk skipped a window\n" << seen;
            previous = static_cast<std::uint32_t>(e.result);
        } else if (e.kind == kGetWindowText) {
            EXPECT_EQ(e.hwnd, previous) << seen;
            EXPECT_EQ(e.a, static_cast<std::uint32_t>(textLimit)) << seen;
        }
    }
    const std::vector<Event> sent = posts(walk);
    reportPostResults(sent);
    switch (c.target.kind) {
    case Target::Nobody:
        EXPECT_TRUE(sent.empty()) << seen;
        EXPECT_EQ(previous, 0u) << "the walk stopped before the bottom\n" << seen;
        break;
    case Target::Dialog:
    case Target::Decoy: {
        const HWND expected = c.target.kind == Target::Dialog ? app.dialog.handle()
                              : c.above.empty()               ? below[c.target.decoy]->handle()
                                                              : above[c.target.decoy]->handle();
        ASSERT_EQ(sent.size(), 1u) << seen;
        EXPECT_EQ(sent[0].hwnd, handleValue(expected)) << seen;
        EXPECT_EQ(sent[0].a, probeMessage) << seen;
        EXPECT_EQ(sent[0].b, probeWParam) << seen;
        EXPECT_EQ(sent[0].c, 0u) << seen;
        // The post ends the walk: the window posted to is the last one read.
        EXPECT_EQ(walk.back().kind, kPostMessage) << seen;
        EXPECT_EQ(previous, handleValue(expected)) << seen;
        break;
    }
    }
    // Painting went on whatever the platform made of the post.
    EXPECT_TRUE(app.dialog.enabled());
}

const std::string caption = "Tolvane Cache Simulator";

INSTANTIATE_TEST_SUITE_P(
    Paint, PaintProbe,
    testing::Values(
        ProbeCase{"DialogOnTopAndAlone", {}, {}, {Target::Nobody}},
        ProbeCase{"DialogOnTopWithACopyBelow", {}, {caption}, {Target::Decoy, 0}},
        ProbeCase{"CopyOnTopIsPassedOver", {caption}, {}, {Target::Dialog}},
        ProbeCase{"OtherWindowOnTop", {"Notes"}, {}, {Target::Dialog}},
        ProbeCase{"NearMissesArePassedOver",
                  {"Notes", "tolvane cache simulator", caption + " 2", " " + caption, "TOLVANE CACHE SIMULATOR",
                   caption.substr(0, caption.size() - 1)},
                  {},
                  {Target::Dialog}},
        ProbeCase{"FirstCopyBelowTheTopWins", {"Notes", caption, caption}, {}, {Target::Decoy, 1}},
        ProbeCase{"CopyOnTopThenAnotherCopy", {caption, caption}, {}, {Target::Decoy, 1}}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST(Paint, EveryPaintWalksAnew) {
    FrontEnd app;
    Inspector inspector(app.dialog);
    chrome_tests::Decoy onTop(caption);
    makeTopmost(onTop.handle(), true);
    ASSERT_GT(inspector.startRecording(), 0);

    for (int i = 0; i < 3; ++i) repaint(app.dialog);

    const std::vector<Event> all = inspector.events();
    EXPECT_EQ(walkCount(all), 3) << describe(all);
    const std::vector<Event> sent = posts(all);
    ASSERT_EQ(sent.size(), 3u) << describe(all);
    for (const Event& e : sent) EXPECT_EQ(e.hwnd, handleValue(app.dialog.handle())) << describe(all);
}

// A person who minimises the dialog sees its icon: the program erases the
// icon's background and draws its icon centred in the client area, after the probe.
TEST(Paint, MinimisedDialogDrawsItsIconCentred) {
    FrontEnd app;
    Inspector inspector(app.dialog);
    minimise(app.dialog);
    ASSERT_GT(inspector.startRecording(), 0);

    repaint(app.dialog);

    const std::vector<Event> all = inspector.events();
    const std::string seen = describe(all);
    const RECT client = app.dialog.clientRect();
    const int cx = GetSystemMetrics(SM_CXICON);
    const int cy = GetSystemMetrics(SM_CYICON);
    std::cout << "Observed: the minimised dialog's client area is " << driver::toString(client) << ", the icon "
              << cx << " by " << cy << ".\n";
    // What the program painted, in order, after its probe.
    std::vector<Event> painting;
    bool probed = false;
    for (const Event& e : all) {
        if (e.kind == kGetTopWindow) probed = true;
        if (e.kind == kBeginPaint || e.kind == kSendIconErase || e.kind == kDrawIcon || e.kind == kEndPaint) {
            EXPECT_TRUE(probed) << "painted before the probe\n" << seen;
            painting.push_back(e);
        }
    }
    ASSERT_EQ(painting.size(), 4u) << seen;
    EXPECT_EQ(painting[0].kind, kBeginPaint) << seen;
    EXPECT_EQ(painting[0].hwnd, handleValue(app.dialog.handle())) << seen;
    const std::uint32_t dc = static_cast<std::uint32_t>(painting[0].result);
    EXPECT_NE(dc, 0u) << seen;
    EXPECT_EQ(painting[1].kind, kSendIconErase) << seen;
    EXPECT_EQ(painting[1].hwnd, handleValue(app.dialog.handle())) << seen;
    EXPECT_EQ(painting[1].b, dc) << "the background was erased on another device context\n" << seen;
    EXPECT_EQ(painting[1].c, 0u) << seen;
    ASSERT_EQ(painting[2].kind, kDrawIcon) << seen;
    // Signed halves that truncate toward zero: an empty client area puts a
    // 32-pixel icon at -15.
    EXPECT_EQ(static_cast<std::int32_t>(painting[2].a), (client.right - client.left - cx + 1) / 2) << seen;
    EXPECT_EQ(static_cast<std::int32_t>(painting[2].b), (client.bottom - client.top - cy + 1) / 2) << seen;
    const WindowIcons icons = inspector.icons();
    EXPECT_NE(icons.big, 0u);
    EXPECT_EQ(painting[2].c, icons.big) << "drew another icon than the window's\n" << seen;
    EXPECT_EQ(painting[3].kind, kEndPaint) << seen;
}

// Not minimised, the dialog paints as any dialog does: the program itself
// draws nothing, and the paint is done (nothing is left to paint).
TEST(Paint, RestoredDialogPaintsByDefault) {
    FrontEnd app;
    Inspector inspector(app.dialog);
    ASSERT_GT(inspector.startRecording(), 0);

    repaint(app.dialog);

    const std::vector<Event> all = inspector.events();
    EXPECT_EQ(walkCount(all), 1) << describe(all);
    for (const Event& e : all)
        EXPECT_TRUE(e.kind != kBeginPaint && e.kind != kSendIconErase && e.kind != kDrawIcon) << describe(all);
}

// The drag image of the minimised window and the window's icons are the one
// icon. Asked inside the program: Wine answers 0 to these from another process.
TEST(Paint, IconsAndDragImageAreTheProgramIcon) {
    FrontEnd app;
    Inspector inspector(app.dialog);
    const WindowIcons icons = inspector.icons();
    EXPECT_NE(icons.big, 0u);
    EXPECT_EQ(icons.small, icons.big);
    EXPECT_EQ(icons.drag, icons.big);
}

}  // namespace
}  // namespace chrome_tests
