// Loading a CString from the string table.
#include "framework/String.h"

#include "framework/WinApp.h"

BOOL CString::LoadString(UINT id) {
    // LoadStringW with a zero length hands back a pointer to the resource
    // itself and its exact length, so no text is cut at a guessed buffer size;
    // the resource is not zero-terminated, so it is copied by length.
    LPCWSTR resource = nullptr;
    const int length = ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&resource), 0);
    if (length <= 0 || resource == nullptr) {
        m_text.clear();
        return FALSE;
    }
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, resource, length, nullptr, 0, nullptr, nullptr);
    m_text.assign(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) ::WideCharToMultiByte(CP_ACP, 0, resource, length, m_text.data(), bytes, nullptr, nullptr);
    return m_text.empty() ? FALSE : TRUE;
}
