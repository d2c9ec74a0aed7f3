// CString: the small string the front end keeps paths and tokens in.
#pragma once

#include <windows.h>

#include <string>

class CString {
public:
    CString() = default;
    CString(LPCSTR text) : m_text(text ? text : "") {}  // NOLINT: converts like the library's
    CString(std::string text) : m_text(std::move(text)) {}  // NOLINT

    // Through a new string: GCC 12 warns falsely (-Wrestrict) on assigning a
    // literal into an existing std::string.
    CString& operator=(LPCSTR text) { m_text = std::string(text ? text : ""); return *this; }
    CString& operator+=(const CString& more) { m_text += more.m_text; return *this; }
    friend CString operator+(CString left, const CString& right) { return left += right; }

    operator LPCSTR() const { return m_text.c_str(); }  // NOLINT
    const std::string& str() const { return m_text; }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, LPCSTR b) { return a.m_text == (b ? b : ""); }

    // Replaces the text with string resource id; false when it is missing or empty.
    BOOL LoadString(UINT id);

private:
    std::string m_text;
};
