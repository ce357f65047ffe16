// Prints what Windows' own resource functions see in a program file: its icons and
// their sizes (ExtractIconExA), its version fields (GetFileVersionInfoA), and the
// execution level its manifest asks for. One "key=value" line each.
#include <windows.h>

#include <stdio.h>
#include <string.h>

static void PrintIconSize(const char* label, HICON icon)
{
    ICONINFO info;
    BITMAP bitmap;
    if (!icon || !GetIconInfo(icon, &info)) {
        printf("%s=none\n", label);
        return;
    }
    HBITMAP shape = info.hbmColor ? info.hbmColor : info.hbmMask;
    GetObjectA(shape, sizeof bitmap, &bitmap);
    int height = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
    printf("%s=%dx%d\n", label, (int)bitmap.bmWidth, height);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

static void PrintIcons(const char* path)
{
    printf("icons=%u\n", ExtractIconExA(path, -1, NULL, NULL, 0));
    HICON large = NULL, small = NULL;
    ExtractIconExA(path, 0, &large, &small, 1);
    PrintIconSize("large", large);
    PrintIconSize("small", small);
}

static void PrintVersion(const char* path)
{
    DWORD ignored = 0, size = GetFileVersionInfoSizeA(path, &ignored);
    static char data[65536];
    if (size == 0 || size > sizeof data || !GetFileVersionInfoA(path, 0, size, data)) {
        printf("version=none\n");
        return;
    }
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    if (VerQueryValueA(data, "\\", (void**)&fixed, &length) && fixed)
        printf("FixedFileVersion=%lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
            fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
    WORD* translation = NULL;
    if (!VerQueryValueA(data, "\\VarFileInfo\\Translation", (void**)&translation, &length) || length < 4)
        return;
    const char* keys[]
        = {"ProductName", "ProductVersion", "FileVersion", "FileDescription", "CompanyName", "LegalCopyright"};
    for (const char* key : keys) {
        char query[128];
        char* value = NULL;
        wsprintfA(query, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], key);
        if (VerQueryValueA(data, query, (void**)&value, &length) && value)
            printf("%s=%s\n", key, value);
    }
}

static void PrintExecutionLevel(const char* path)
{
    HMODULE module = LoadLibraryExA(path, NULL, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = module ? FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)) : NULL;
    if (!found) {
        printf("level=none\n");
        return;
    }
    DWORD size = SizeofResource(module, found);
    const char* text = (const char*)LockResource(LoadResource(module, found));
    static char copy[8192];
    memcpy(copy, text, size < sizeof copy - 1 ? size : sizeof copy - 1);
    const char* level = strstr(copy, "level=\"");
    if (level) {
        level += 7;
        printf("level=%.*s\n", (int)(strchr(level, '"') - level), level);
    }
    FreeLibrary(module);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        printf("usage: resinfo FILE.exe\n");
        return 2;
    }
    PrintIcons(argv[1]);
    PrintVersion(argv[1]);
    PrintExecutionLevel(argv[1]);
    return 0;
}
