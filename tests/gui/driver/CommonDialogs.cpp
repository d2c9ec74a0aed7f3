// The system's windows that a program opens for its user: message boxes and the Open dialog.
#include "Driver.h"

namespace driver {

namespace {

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

}  // namespace

std::string MessageBoxWindow::message(Where where) const { return text(0xFFFF, where); }

void MessageBoxWindow::press(int id, Where where) const {
    click(id, where);
    waitUntilClosed(uiTimeout, where);
}

std::vector<std::string> OpenDialog::fileTypes(Where where) const {
    HWND box = item(fileTypeBox, where);
    std::vector<std::string> types;
    auto count = send(box, CB_GETCOUNT, 0, 0, where);
    for (LRESULT i = 0; i < count; ++i) {
        // Wide: Wine's translation of the ANSI form for a Unicode combo box of another
        // process copies wide characters into the ANSI buffer.
        auto length = sendWide(box, CB_GETLBTEXTLEN, i, 0, where);
        std::wstring type(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, L'\0');
        auto copied = sendWide(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(type.data()), where);
        type.resize(static_cast<std::size_t>(copied < 0 ? 0 : copied));
        types.push_back(narrow(type));
    }
    return types;
}

int OpenDialog::selectedFileType(Where where) const {
    return static_cast<int>(send(item(fileTypeBox, where), CB_GETCURSEL, 0, 0, where));
}

std::string OpenDialog::fileName(Where where) const { return text(fileNameBox, where); }

void OpenDialog::submit(std::string_view path, Where where) const {
    setText(fileNameBox, path, where);
    click(IDOK, where);
}

void OpenDialog::choose(std::string_view path, Where where) const {
    submit(path, where);
    waitUntilClosed(uiTimeout, where);
}

void OpenDialog::cancel(Where where) const {
    click(IDCANCEL, where);
    waitUntilClosed(uiTimeout, where);
}

}  // namespace driver
