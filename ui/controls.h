// Control ids of the two dialogs, the meter's messages and the meter timer.
#pragma once

// windows.h names a cursor IDC_HELP; here it is the Help button.
#ifdef IDC_HELP
#undef IDC_HELP
#endif

enum ControlId {
    IDC_PROMPT = 101,
    IDC_OVERWRITE = 102,
    IDC_RUNCMD_TEXT = 103,
    IDC_HELP = 104,
    IDC_FOLDER_LABEL = 105,
    IDC_FOLDER = 106,
    IDC_STATUS = 109,
    IDC_RUNCMD = 111,
    IDC_ABOUT = 112,
    IDC_RUN_ARCHIVER = 113,
    IDC_BROWSE = 115,
    IDC_METER = 201,
    IDC_PWD_PROMPT = 401,
    IDC_PASSWORD = 402,
};

enum MeterMessage { MTR_SETRANGE = 0x400, MTR_GETRANGE = 0x401, MTR_SETPOS = 0x402, MTR_GETPOS = 0x403 };

enum { IDT_METER = 69 };

// The program icon's group in the stub's resources (the builder's --icon keeps it).
enum { STUB_ICON_GROUP = 1 };
