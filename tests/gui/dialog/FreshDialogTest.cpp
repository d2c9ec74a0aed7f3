// A fresh dialog as a person first sees it: caption, every control's text in template order,
// the defaults, the checked radio buttons, what is enabled, and the layout and styles of the
// template (compared with the same template made by the dialog manager in the test's process).
#include "MainDialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace dialog {
namespace {

std::string hex(LONG value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

// The default text an edit shows, or the template's text for any other control.
std::string expectedText(const TemplateControl& control) {
    if (control.kind != Kind::Edit) return control.text;
    for (const Setting& setting : settings)
        if (setting.edit == control.id) return setting.defaultText;
    ADD_FAILURE() << "edit " << control.id << " has no setting";
    return "";
}

// "control #7 "Direct Mapped"" for the messages of a failed check.
std::string nameOf(std::size_t index, const TemplateControl& control) {
    std::ostringstream name;
    name << "control #" << index + 1 << " \"" << control.text << "\" (id " << control.id << ")";
    return name.str();
}

bool checkedByDefault(int radio) {
    return radio == lruRadio || radio == setAssociativeRadio || radio == unifiedRadio;
}

bool isRunButton(int id) { return id == startButton || id == abortButton || id == viewButton; }

bool expectedEnabled(const TemplateControl& control) {
    if (isRunButton(control.id)) return false;
    for (const Setting& setting : settings)
        if (setting.edit == control.id || (setting.label && setting.label == control.id))
            return enabledIn(setting, Mode::sa);
    return true;
}

TEST(FreshDialog, ShowsEveryControlOfTheTemplateInOrderWithItsTextAndTheDefaults) {
    Session session;
    EXPECT_EQ(session.dialog.caption(), caption);
    std::vector<driver::Control> controls = session.dialog.controls();
    ASSERT_EQ(controls.size(), mainTemplate.size()) << session.dialog.describe();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const TemplateControl& expected = mainTemplate[i];
        SCOPED_TRACE(nameOf(i, expected));
        EXPECT_EQ(controls[i].id, expected.id);
        EXPECT_STRCASEEQ(controls[i].className.c_str(), classOf(expected.kind));
        EXPECT_EQ(controls[i].text, expectedText(expected));
    }
}

TEST(FreshDialog, ChecksLruSetAssociativeAndUnifiedOnly) {
    Session session;
    for (int radio = lruRadio; radio <= unifiedRadio; ++radio)
        EXPECT_EQ(session.dialog.checked(radio), checkedByDefault(radio)) << "radio " << radio;
}

TEST(FreshDialog, EnablesTheSetAssociativeFieldsAndDisablesTheRunButtons) {
    Session session;
    EXPECT_EQ(differencesFromMode(session.dialog, Mode::sa), "");
    for (const TemplateControl& control : mainTemplate) {
        if (control.id == -1) continue;  // group boxes and one label, which nothing switches
        EXPECT_EQ(session.dialog.enabled(control.id), expectedEnabled(control))
            << "control " << control.id << " \"" << control.text << "\"";
    }
    for (const driver::Control& control : session.dialog.controls()) {
        if (control.id == -1) {
            EXPECT_FALSE(control.style & WS_DISABLED) << "\"" << control.text << "\"";
        }
    }
}

TEST(FreshDialog, PlacesEveryControlAtItsDialogUnitsMappedWithTheDialogsFont) {
    Session session;
    driver::LocalDialog units(fontFace, fontPoints, fontWeight, false, fontCharset);
    SIZE client = units.size(dialogWidth, dialogHeight);
    RECT actualClient = session.dialog.clientRect();
    EXPECT_EQ(actualClient.right, client.cx);
    EXPECT_EQ(actualClient.bottom, client.cy);

    std::vector<driver::Control> controls = session.dialog.controls();
    ASSERT_EQ(controls.size(), mainTemplate.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const TemplateControl& c = mainTemplate[i];
        RECT expected = units.control(c.x, c.y, c.cx, c.cy);
        EXPECT_EQ(driver::toString(controls[i].rect), driver::toString(expected))
            << nameOf(i, c) << " at " << c.x << ", " << c.y << " size " << c.cx
            << " by " << c.cy << " dialog units";
    }

    // Position (0, 0) in the template: the dialog opens centred on the screen's work area.
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT window = session.dialog.windowRect();
    EXPECT_LE(std::abs((window.left + window.right) - (work.left + work.right)), 2)
        << "dialog " << driver::toString(window) << ", work area " << driver::toString(work);
    EXPECT_LE(std::abs((window.top + window.bottom) - (work.top + work.bottom)), 2)
        << "dialog " << driver::toString(window) << ", work area " << driver::toString(work);
}

// The dialog manager adjusts some styles as it creates a template's controls (an edit's border
// becomes a client edge, every control gets WS_EX_NOPARENTNOTIFY, only one push button keeps
// the default-button style), so the program's controls are compared with the same template
// made in this process. Two bits follow the state instead: WS_DISABLED the enabling, and
// WS_TABSTOP of a radio button its check mark.
TEST(FreshDialog, GivesTheDialogAndEveryControlTheStylesOfTheTemplate) {
    Session session;
    driver::LocalDialog reference(templateOf());
    driver::Window made = reference.window();
    EXPECT_EQ(hex(session.dialog.style()), hex(made.style() | WS_VISIBLE));
    EXPECT_EQ(hex(session.dialog.exStyle()), hex(made.exStyle()));
    EXPECT_TRUE(session.dialog.exStyle() & WS_EX_APPWINDOW);

    std::vector<driver::Control> actual = session.dialog.controls(), expected = made.controls();
    ASSERT_EQ(actual.size(), mainTemplate.size());
    ASSERT_EQ(expected.size(), mainTemplate.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const TemplateControl& control = mainTemplate[i];
        SCOPED_TRACE(nameOf(i, control) + ", template style " + hex(static_cast<LONG>(styleOf(control.kind))));
        LONG style = expected[i].style & ~WS_DISABLED;
        if (!expectedEnabled(control)) style |= WS_DISABLED;
        bool radio = control.kind == Kind::Radio || control.kind == Kind::RadioGroupStart;
        if (radio) {
            style &= ~WS_TABSTOP;
            if (checkedByDefault(control.id)) style |= WS_TABSTOP;
        }
        EXPECT_EQ(hex(actual[i].style), hex(style));
        EXPECT_EQ(hex(actual[i].exStyle), hex(expected[i].exStyle));
    }
}

}  // namespace
}  // namespace dialog
