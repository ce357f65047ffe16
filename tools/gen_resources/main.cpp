// Build-time generator of the stub's packed resources: the message table followed by
// the main dialog template and the installer's meter window, and the password dialog
// template, each packed as one raw DEFLATE stream. Writes a C++ source with the packed
// bytes and the message offsets.
//
//   gen_resources OUTPUT.cpp
#include <libdeflate.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "resources/packed.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const kMessages[] = {
#define MESSAGE(number, name, text) text,
#include "resources/message_table.inc"
#undef MESSAGE
};

enum : uint16_t { BUTTON = 0x80, EDIT = 0x81, STATIC = 0x82 };

struct Item {
    uint16_t id;
    uint16_t atom; // a system class, or 0 with className
    const char* className; // for a registered class
    int16_t x, y, width, height;
    uint32_t style;
    const char* text;
};

struct Dialog {
    const char* name;
    uint32_t style;
    int16_t x, y, width, height;
    const char* title;
    uint16_t pointSize;
    const char* face;
    std::vector<Item> items;
};

Item MakeItem(uint16_t id, uint16_t atom, int x, int y, int w, int h, uint32_t style, const char* text)
{
    return {id, atom, nullptr, (int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h, style, text};
}

Item MakeItem(uint16_t id, const char* className, int x, int y, int w, int h, uint32_t style, const char* text)
{
    return {id, 0, className, (int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h, style, text};
}

std::vector<Dialog> Dialogs()
{
    std::vector<Dialog> dialogs;
#define DIALOG(name, style, x, y, w, h, title, points, face)                                                           \
    dialogs.push_back({#name, style, x, y, w, h, title, points, face, {}});
#define ITEM(id, cls, x, y, w, h, style, text)                                                                         \
    dialogs.back().items.push_back(MakeItem(id, cls, x, y, w, h, style, text));
#define END_DIALOG()
#include "resources/dialog_layouts.inc"
#undef DIALOG
#undef ITEM
#undef END_DIALOG
    return dialogs;
}

void Put16(Bytes& out, uint16_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

void Put32(Bytes& out, uint32_t v)
{
    Put16(out, (uint16_t)v);
    Put16(out, (uint16_t)(v >> 16));
}

// The texts are ASCII; each byte becomes one UTF-16 unit.
void PutText(Bytes& out, const char* text)
{
    for (const unsigned char* c = (const unsigned char*)text; *c; ++c) {
        if (*c > 0x7F)
            throw std::runtime_error("dialog texts must be ASCII");
        Put16(out, *c);
    }
    Put16(out, 0);
}

void AlignTo4(Bytes& out)
{
    while (out.size() % 4)
        out.push_back(0);
}

// A DLGTEMPLATE with DS_SETFONT and its DLGITEMTEMPLATE items.
Bytes MakeTemplate(const Dialog& dialog)
{
    Bytes out;
    Put32(out, dialog.style);
    Put32(out, 0);
    Put16(out, (uint16_t)dialog.items.size());
    for (int16_t v : {dialog.x, dialog.y, dialog.width, dialog.height})
        Put16(out, (uint16_t)v);
    Put16(out, 0); // no menu
    Put16(out, 0); // the default dialog class
    PutText(out, dialog.title);
    Put16(out, dialog.pointSize);
    PutText(out, dialog.face);
    for (const Item& item : dialog.items) {
        AlignTo4(out);
        Put32(out, item.style);
        Put32(out, 0);
        for (int16_t v : {item.x, item.y, item.width, item.height})
            Put16(out, (uint16_t)v);
        Put16(out, item.id);
        if (item.className) {
            PutText(out, item.className);
        } else {
            Put16(out, 0xFFFF);
            Put16(out, item.atom);
        }
        PutText(out, item.text);
        Put16(out, 0); // no creation data
    }
    return out;
}

Bytes Pack(const Bytes& data)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(12);
    Bytes packed(libdeflate_deflate_compress_bound(compressor, data.size()));
    size_t size = libdeflate_deflate_compress(compressor, data.data(), data.size(), packed.data(), packed.size());
    libdeflate_free_compressor(compressor);
    if (!size)
        throw std::runtime_error("compression failed");
    packed.resize(size);
    return packed;
}

void WriteArray(FILE* out, const char* name, const Bytes& bytes)
{
    std::fprintf(out, "extern const unsigned char %s[%zu] = {", name, bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%s%u,", i % 24 ? "" : "\n    ", bytes[i]);
    std::fprintf(out, "\n};\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_resources OUTPUT.cpp\n");
        return 2;
    }
    try {
        std::vector<Dialog> dialogs = Dialogs();
        Bytes messages;
        std::vector<uint32_t> offsets;
        for (const char* text : kMessages) {
            offsets.push_back((uint32_t)messages.size());
            messages.insert(messages.end(), text, text + std::string(text).size() + 1);
        }
        // The main dialog template and the meter window's, each on a DWORD boundary as
        // Windows reads one (the block itself comes from the heap).
        messages.resize((messages.size() + 3) & ~size_t(3), 0);
        offsets.push_back((uint32_t)messages.size());
        Bytes mainTemplate = MakeTemplate(dialogs.at(0));
        messages.insert(messages.end(), mainTemplate.begin(), mainTemplate.end());
        messages.resize((messages.size() + 3) & ~size_t(3), 0);
        offsets.push_back((uint32_t)messages.size());
        Bytes meterTemplate = MakeTemplate(dialogs.at(2));
        messages.insert(messages.end(), meterTemplate.begin(), meterTemplate.end());
        messages.resize(messages.size() + 8, 0);
        Bytes passwordTemplate = MakeTemplate(dialogs.at(1));
        passwordTemplate.resize(passwordTemplate.size() + 8, 0);

        if (offsets.size() != MESSAGE_OFFSET_COUNT || messages.size() > MESSAGE_BLOCK_LIMIT
            || passwordTemplate.size() > PASSWORD_TEMPLATE_SIZE)
            throw std::runtime_error("the resources outgrew the stub's fixed buffers");

        Bytes packedTexts = Pack(messages), packedPassword = Pack(passwordTemplate);
        FILE* out = std::fopen(argv[1], "w");
        if (!out)
            throw std::runtime_error(std::string("cannot write ") + argv[1]);
        std::fprintf(out, "// Generated by gen_resources from resources/*.inc; do not edit.\n");
        std::fprintf(out, "// Messages: %zu bytes packed to %zu; password dialog: %zu bytes packed to %zu.\n",
            messages.size(), packedTexts.size(), passwordTemplate.size(), packedPassword.size());
        std::fprintf(out, "#include \"resources/packed.h\"\n\n");
        WriteArray(out, "packedMessages", packedTexts);
        std::fprintf(out, "extern const unsigned packedMessagesSize = %zu;\n", packedTexts.size());
        WriteArray(out, "packedPasswordDialog", packedPassword);
        std::fprintf(out, "extern const unsigned packedPasswordDialogSize = %zu;\n", packedPassword.size());
        std::fprintf(out, "extern const uint32_t msgOffsets[MESSAGE_OFFSET_COUNT] = {");
        for (size_t i = 0; i < offsets.size(); ++i)
            std::fprintf(out, "%s%u,", i % 12 ? " " : "\n    ", offsets[i]);
        std::fprintf(out, "\n};\n");
        if (std::fclose(out) != 0)
            throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gen_resources: %s\n", error.what());
        return 1;
    }
    return 0;
}
