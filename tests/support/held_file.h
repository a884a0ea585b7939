// A file held open on Windows as another program (an editor, a spreadsheet) holds it. Windows
// only.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace quillmere::testing {

// A handle to an existing file, open for `access` while the object lives; `share` says what it
// lets others do with the file meanwhile (0: nothing). Whether it opened is `IsOpen`; when it
// did not, `GetLastError` tells why.
class HeldFile {
public:
    HeldFile(const std::string& path, DWORD access, DWORD share)
        : m_handle(::CreateFileW(PathOf(path).wstring().c_str(), access, share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldFile() {
        if (IsOpen()) {
            ::CloseHandle(m_handle);
        }
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

}  // namespace quillmere::testing
