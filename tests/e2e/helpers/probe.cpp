// A stand-in for an installer's program: appends to C:\probe.txt, in UTF-8, its command
// line, its working folder, its own folder and the first line of data.txt beside it,
// then ends with the code of an argument "exit=N" (0 without one). "sleep=MS" makes
// it wait first, so a test can tell whether the self-extractor waited for it.
#include <windows.h>

namespace {

HANDLE record;

void Write(const char* label, const WCHAR* text)
{
    char bytes[4 * MAX_PATH * 4];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    DWORD written;
    WriteFile(record, label, lstrlenA(label), &written, nullptr);
    WriteFile(record, "\t", 1, &written, nullptr);
    WriteFile(record, bytes, length > 0 ? (DWORD)length - 1 : 0, &written, nullptr);
    WriteFile(record, "\n", 1, &written, nullptr);
}

int NumberAfter(const WCHAR* line, const WCHAR* key)
{
    for (const WCHAR* at = line; *at; ++at) {
        int i = 0;
        while (key[i] && at[i] == key[i])
            ++i;
        if (key[i])
            continue;
        int value = 0;
        for (at += i; *at >= '0' && *at <= '9'; ++at)
            value = value * 10 + (*at - '0');
        return value;
    }
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const WCHAR* line = GetCommandLineW();
    Sleep((DWORD)NumberAfter(line, L"sleep="));
    WCHAR folder[MAX_PATH], self[MAX_PATH], data[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, folder);
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    *wcsrchr(self, L'\\') = 0;
    WCHAR dataPath[MAX_PATH];
    lstrcpyW(dataPath, self);
    lstrcatW(dataPath, L"\\data.txt");
    HANDLE file = CreateFileW(dataPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char bytes[MAX_PATH] = {};
        DWORD read = 0;
        ReadFile(file, bytes, sizeof bytes - 1, &read, nullptr);
        CloseHandle(file);
        for (char* c = bytes; *c; ++c)
            if (*c == '\r' || *c == '\n')
                *c = 0;
        MultiByteToWideChar(CP_UTF8, 0, bytes, -1, data, MAX_PATH);
    }
    record = CreateFileW(L"C:\\probe.txt", FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    Write("args", line);
    Write("cwd", folder);
    Write("self", self);
    Write("data", data);
    Write("end", L"");
    CloseHandle(record);
    return NumberAfter(line, L"exit=");
}
