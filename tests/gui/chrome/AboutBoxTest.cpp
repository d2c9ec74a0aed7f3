// The About box: which system commands open it, what it holds and where, and
// the ways a person closes it.
#include <gtest/gtest.h>

#include "ChromeSupport.h"

namespace chrome_tests {
namespace {

struct OpeningCase {
    const char* name;
    WPARAM command;
};

void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class AboutBoxOpening : public testing::TestWithParam<OpeningCase> {};

TEST_P(AboutBoxOpening, IsModalToTheDialogUntilOk) {
    FrontEnd app;

    postSystemCommand(app.dialog, GetParam().command);

    driver::Window about = waitForAboutBox(app.program);
    EXPECT_EQ(GetWindow(about.handle(), GW_OWNER), app.dialog.handle());
    EXPECT_FALSE(app.dialog.enabled()) << "the dialog stays usable behind its About box";
    about.click(IDOK);
    about.waitUntilClosed();
    EXPECT_TRUE(app.dialog.enabled());
    EXPECT_TRUE(windowsOf(app.program, "#32770", aboutCaption).empty()) << app.program.describeWindows();
    choose(app.dialog, 1006);
}

INSTANTIATE_TEST_SUITE_P(AboutBox, AboutBoxOpening,
                         testing::Values(OpeningCase{"TheMenuEntry", 0x10}, OpeningCase{"LowBitsSet", 0x16},
                                         OpeningCase{"LastOfTheBlock", 0x1F}),
                         [](const testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

// The About box's template as a resource script gives it: a plain template in
// dialog units; the texts of the two lines and the button; the icon control
// names icon 128, which the test's own copy of the template cannot load.
driver::DialogTemplate aboutTemplate() {
    driver::DialogTemplate t;
    t.caption = L"About wintolvane";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.cx = 217;
    t.cy = 55;
    t.face = L"MS Sans Serif";
    t.pointSize = 8;
    t.items = {
        {-1, L"Static", L"", WS_CHILD | WS_VISIBLE | SS_ICON, 0, 11, 17, 20, 20},
        {-1, L"Static", L"zavadudado Version 1.0", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | WS_GROUP, 0, 40, 10,
         119, 8},
        {-1, L"Static", L"Trace-driven cache simulation", WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP, 0, 40, 25, 119,
         8},
        {IDOK, L"Button", L"OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0, 178, 7, 32, 14},
    };
    return t;
}

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(AboutBox, HoldsItsTemplateCentredOverTheDialog) {
    FrontEnd app;
    postSystemCommand(app.dialog, aboutCommand);
    driver::Window about = waitForAboutBox(app.program);
    const driver::DialogTemplate t = aboutTemplate();
    driver::LocalDialog local(t);

    // Shown now, so visible; otherwise the template's own styles.
    EXPECT_EQ(about.style() & ~WS_VISIBLE, local.window().style() & ~WS_VISIBLE);
    EXPECT_TRUE(about.style() & WS_VISIBLE);
    EXPECT_EQ(about.exStyle(), local.window().exStyle()) << "no taskbar button or other extended style";
    EXPECT_EQ(driver::toString(about.clientRect()), driver::toString(local.window().clientRect()));

    const std::vector<driver::Control> controls = about.controls();
    const std::vector<driver::Control> expected = local.window().controls();
    ASSERT_EQ(controls.size(), t.items.size()) << about.describe();
    ASSERT_EQ(expected.size(), t.items.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const driver::Control& got = controls[i];
        const driver::Control& want = expected[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + got.className + " \"" + got.text + "\"");
        EXPECT_EQ(got.className, want.className);
        EXPECT_EQ(got.id & 0xFFFF, t.items[i].id & 0xFFFF);
        EXPECT_EQ(got.style, want.style);
        EXPECT_EQ(got.exStyle, want.exStyle);
        if (i == 0) continue;  // the icon control: below
        EXPECT_EQ(got.text, narrow(t.items[i].text));
        EXPECT_EQ(driver::toString(got.rect), driver::toString(want.rect));
    }
    // The icon control shows the program's icon, which sizes it to the icon.
    DWORD_PTR icon = 0;
    ASSERT_TRUE(SendMessageTimeoutA(controls[0].handle, STM_GETICON, 0, 0, SMTO_NORMAL, 5000, &icon));
    EXPECT_NE(icon, 0u) << "the About box shows no icon";
    EXPECT_EQ(controls[0].rect.left, expected[0].rect.left);
    EXPECT_EQ(controls[0].rect.top, expected[0].rect.top);
    EXPECT_EQ(controls[0].rect.right - controls[0].rect.left, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(controls[0].rect.bottom - controls[0].rect.top, GetSystemMetrics(SM_CYICON));

    // Centred over its owner, the dialog (a pixel of rounding either way).
    const RECT outer = app.dialog.windowRect();
    const RECT inner = about.windowRect();
    EXPECT_NEAR((inner.left + inner.right) / 2.0, (outer.left + outer.right) / 2.0, 1.0)
        << driver::toString(inner) << " over " << driver::toString(outer);
    EXPECT_NEAR((inner.top + inner.bottom) / 2.0, (outer.top + outer.bottom) / 2.0, 1.0)
        << driver::toString(inner) << " over " << driver::toString(outer);
    // OK is the first control with a tab stop, so it has the focus.
    EXPECT_EQ(about.focus(), about.item(IDOK));
}

// The ways a person closes the box: each leaves the dialog as it was.
struct ClosingCase {
    const char* name;
    void (*close)(const driver::Window& about);
};

void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }

class AboutBoxClosing : public testing::TestWithParam<ClosingCase> {};

TEST_P(AboutBoxClosing, ReturnsToAUsableDialog) {
    FrontEnd app;
    app.dialog.setText(1010, "4242");
    postSystemCommand(app.dialog, aboutCommand);
    driver::Window about = waitForAboutBox(app.program);

    GetParam().close(about);

    about.waitUntilClosed();
    EXPECT_TRUE(app.dialog.enabled());
    EXPECT_EQ(app.dialog.text(1010), "4242");
    EXPECT_TRUE(app.program.running());
    // A second time works as the first.
    postSystemCommand(app.dialog, aboutCommand);
    driver::Window again = waitForAboutBox(app.program);
    again.click(IDOK);
    again.waitUntilClosed();
}

INSTANTIATE_TEST_SUITE_P(
    AboutBox, AboutBoxClosing,
    testing::Values(ClosingCase{"OkButton", [](const driver::Window& about) { about.click(IDOK); }},
                    ClosingCase{"EscapeKey", [](const driver::Window& about) { about.pressKey(VK_ESCAPE); }},
                    ClosingCase{"CloseBox", [](const driver::Window& about) { postSystemCommand(about, SC_CLOSE); }}),
    [](const testing::TestParamInfo<ClosingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chrome_tests
