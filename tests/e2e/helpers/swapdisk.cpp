// Test helper: "puts another disk in a drive" under Wine. Wine reads a drive's label
// once per server session; asking its mount manager to define the drive again, now
// backed by another folder, makes running programs see the new disk and label.
//   swapdisk.exe LETTER UNIX_FOLDER
#include <windows.h>

namespace {

#pragma pack(push, 4)
struct DefineDrive {
    ULONG size;
    ULONG type;
    ULONG fsType;
    ULONG serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};
#pragma pack(pop)

const DWORD kDefineDrive = CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    char buffer[sizeof(DefineDrive) + MAX_PATH * 2] = {};
    DefineDrive* request = (DefineDrive*)buffer;
    int pathLength = lstrlenA(argv[2]) + 1;
    request->size = (ULONG)(sizeof(DefineDrive) + pathLength);
    request->type = DRIVE_REMOVABLE;
    request->letter = (WCHAR)(argv[1][0] | 0x20);
    request->mountPointOffset = sizeof(DefineDrive);
    lstrcpyA(buffer + sizeof(DefineDrive), argv[2]);

    HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE)
        return 1;
    DWORD returned;
    BOOL ok = DeviceIoControl(manager, kDefineDrive, buffer, request->size, nullptr, 0, &returned, nullptr);
    CloseHandle(manager);
    return ok ? 0 : 1;
}
