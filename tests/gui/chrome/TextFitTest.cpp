// Every label and caption shows whole: measured inside the program with each
// control's own font (GetTextExtentPoint32 on the control's device context),
// the text must fit the room its control leaves for it. The same holds on
// Windows, whose MS Sans Serif has the metrics the templates were laid out in.
#include <gtest/gtest.h>

#include "ChromeSupport.h"

namespace chrome_tests {
namespace {

// The controls whose text the program draws, read from outside: what the
// inspector must have measured, every one.
std::size_t controlsWithText(const driver::Window& window) {
    std::size_t count = 0;
    for (const driver::Control& control : window.controls()) {
        const LONG type = control.style & SS_TYPEMASK;
        const bool staticText = control.className == "Static" &&
                                (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP);
        if ((staticText || control.className == "Button") && !control.text.empty()) ++count;
    }
    return count;
}

void expectAllFit(const TextMeasures& measures) {
    for (const TextFit& fit : measures.texts)
        EXPECT_LE(fit.needed, fit.room) << fit.className << " " << fit.id << " \"" << fit.text << "\" needs "
                                        << fit.needed << " px in " << fit.face << " but has " << fit.room << " px";
}

TEST(TextFit, EveryLabelAndCaptionOfTheDialogShowsWhole) {
    FrontEnd app;
    Inspector inspector(app.dialog);
    const TextMeasures measures = inspector.measureTexts();
    EXPECT_EQ(measures.texts.size(), controlsWithText(app.dialog)) << "some texts were not measured";
    EXPECT_EQ(measures.texts.size(), 28u) << "five buttons, three group captions, eight radios, ten labels, the count";
    expectAllFit(measures);
}

TEST(TextFit, TheAboutBoxShowsItsLinesWhole) {
    FrontEnd app;
    Inspector inspector(app.dialog);
    postSystemCommand(app.dialog, aboutCommand);
    const driver::Window about = waitForAboutBox(app.program);
    const TextMeasures measures = inspector.measureTexts(about.handle());
    EXPECT_EQ(measures.texts.size(), 3u) << "two lines and OK";
    expectAllFit(measures);
    about.click(IDOK);
    about.waitUntilClosed();
}

// The frame draws its close box and the other caption buttons as glyphs of
// Marlett; with another face they come out as letters.
TEST(TextFit, CaptionButtonsHaveTheirSymbolFont) {
    FrontEnd app;
    Inspector inspector(app.dialog);
    EXPECT_EQ(inspector.measureTexts().marlettFace, "Marlett");
}

}  // namespace
}  // namespace chrome_tests
