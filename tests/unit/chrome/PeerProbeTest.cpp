// The peer probe's walk over Z orders given as tables: which window is posted
// to, which are read, and that the walk always ends.
#include "chrome/PeerProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using chrome::kNoWindow;
using chrome::Window;

// A Z order of windows 1..n, top first. The bottom window's successor is
// kNoWindow, unless the order is made circular or loops back somewhere else.
class TableZOrder : public chrome::WindowList {
public:
    explicit TableZOrder(std::vector<std::string> captions, std::optional<Window> bottomLinksTo = std::nullopt)
        : captions_(std::move(captions)) {
        for (Window w = 1; w <= captions_.size(); ++w) {
            next_[w] = w < captions_.size() ? w + 1 : bottomLinksTo.value_or(kNoWindow);
        }
    }

    Window top() override { return captions_.empty() ? kNoWindow : 1; }
    Window next(Window window) override {
        nextAsked.push_back(window);
        return next_.at(window);
    }
    std::string text(Window window, std::size_t limit) override {
        read.push_back(window);
        limits.push_back(limit);
        return captions_.at(window - 1);
    }
    void post(Window window) override { posted.push_back(window); }

    std::vector<Window> nextAsked;
    std::vector<Window> read;
    std::vector<std::size_t> limits;
    std::vector<Window> posted;

private:
    std::vector<std::string> captions_;
    std::map<Window, Window> next_;
};

const std::string kCaption(chrome::kPeerCaption);

struct WalkCase {
    const char* name;
    std::vector<std::string> captions;  // top first; windows are numbered from 1
    bool circular;                      // the bottom window links back to the top
    std::optional<Window> postedTo;
    std::vector<Window> read;           // windows whose text the walk reads, in order
};

// CTest lists a case by its name rather than by its bytes.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class PeerProbeWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(PeerProbeWalk, PostsOnceToTheFirstMatchBelowTheTop) {
    const WalkCase& c = GetParam();
    TableZOrder windows(c.captions, c.circular ? std::optional<Window>(1) : std::nullopt);

    const std::optional<Window> result = chrome::probePeer(windows);

    EXPECT_EQ(result, c.postedTo);
    if (c.postedTo) {
        EXPECT_EQ(windows.posted, std::vector<Window>{*c.postedTo});
    } else {
        EXPECT_TRUE(windows.posted.empty()) << "posted to " << windows.posted.size() << " windows";
    }
    EXPECT_EQ(windows.read, c.read);
    for (std::size_t limit : windows.limits) {
        EXPECT_EQ(limit, 2000u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PeerProbeWalk,
    testing::Values(
        WalkCase{"NoWindowsAtAll", {}, false, std::nullopt, {}},
        WalkCase{"OnlyTheTopWindow", {kCaption}, false, std::nullopt, {}},
        WalkCase{"TopMatchesButTheWalkEndsAtTheBottom", {kCaption, "Editor", "Shell"}, false,
                 std::nullopt, {2, 3}},
        WalkCase{"TopMatchesAndTheWalkComesBackToIt", {kCaption, "Editor", "Shell"}, true, 1, {2, 3, 1}},
        WalkCase{"SoleWindowLinkedToItselfIsComparedOnce", {kCaption}, true, 1, {1}},
        WalkCase{"OwnWindowJustBelowTheTop", {"Editor", kCaption, "Shell"}, false, 2, {2}},
        WalkCase{"OwnWindowAtTheBottom", {"Editor", "Shell", kCaption}, false, 3, {2, 3}},
        WalkCase{"SeveralCopiesTheFirstBelowTheTopWins", {kCaption, "Editor", kCaption, kCaption}, false, 3,
                 {2, 3}},
        WalkCase{"SeveralCopiesInACircularOrder", {"Editor", kCaption, kCaption}, true, 2, {2}},
        WalkCase{"NoMatchInALinearOrder", {"Editor", "Shell", "Mail"}, false, std::nullopt, {2, 3}},
        WalkCase{"NoMatchInACircularOrderReadsEachOnce", {"Editor", "Shell", "Mail"}, true, std::nullopt,
                 {2, 3, 1}},
        WalkCase{"LowerCaseCaption", {"Editor", "tolvane cache simulator"}, false, std::nullopt, {2}},
        WalkCase{"UpperCaseCaption", {"Editor", "TOLVANE CACHE SIMULATOR"}, false, std::nullopt, {2}},
        WalkCase{"CaptionWithMoreAfterIt", {"Editor", kCaption + " 2"}, false, std::nullopt, {2}},
        WalkCase{"CaptionWithATrailingSpace", {"Editor", kCaption + " "}, false, std::nullopt, {2}},
        WalkCase{"CaptionWithALeadingSpace", {"Editor", " " + kCaption}, false, std::nullopt, {2}},
        WalkCase{"CaptionCutShort", {"Editor", kCaption.substr(0, kCaption.size() - 1)}, false, std::nullopt,
                 {2}},
        WalkCase{"EmptyCaption", {"Editor", ""}, false, std::nullopt, {2}},
        WalkCase{"LongCaptionStartingWithIt", {"Editor", kCaption + std::string(3000, 'x')}, false, std::nullopt,
                 {2}},
        WalkCase{"NearMissesBeforeTheRealOne",
                 {"Editor", "tolvane cache simulator", kCaption + "...", kCaption}, false, 4, {2, 3, 4}}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// The Z order can change under a walk; one that loops among the lower windows
// and never comes back to the top still ends, without posting.
TEST(PeerProbeLoop, AWalkThatNeverReturnsToTheTopEnds) {
    TableZOrder windows({"Editor", "Shell", "Mail"}, Window{2});

    EXPECT_EQ(chrome::probePeer(windows), std::nullopt);

    EXPECT_TRUE(windows.posted.empty());
    EXPECT_EQ(windows.read.size(), chrome::kMaxProbeSteps);
    EXPECT_EQ(windows.read.front(), 2u);
    EXPECT_EQ(std::count(windows.read.begin(), windows.read.end(), Window{1}), 0);
}

// Each paint runs a whole new walk: the probe keeps nothing between walks.
TEST(PeerProbeRepeat, EveryWalkPostsAgain) {
    TableZOrder windows({"Editor", kCaption});

    EXPECT_EQ(chrome::probePeer(windows), Window{2});
    EXPECT_EQ(chrome::probePeer(windows), Window{2});
    EXPECT_EQ(windows.posted, (std::vector<Window>{2, 2}));
    EXPECT_EQ(windows.nextAsked, (std::vector<Window>{1, 1}));
}

}  // namespace
