// A stand-in for the registered archiver: appends its own path, a tab and the command
// line it was started with to C:\recorded.txt, so a test can check what the stub
// started and what it handed over.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    HANDLE file
        = CreateFileA("C:\\recorded.txt", FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    char self[MAX_PATH];
    DWORD written, length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    WriteFile(file, self, length, &written, nullptr);
    WriteFile(file, "\t", 1, &written, nullptr);
    const char* line = GetCommandLineA();
    WriteFile(file, line, lstrlenA(line), &written, nullptr);
    WriteFile(file, "\n", 1, &written, nullptr);
    CloseHandle(file);
    return 0;
}
