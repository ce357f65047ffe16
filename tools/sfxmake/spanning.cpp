#include "tools/sfxmake/spanning.h"

#include "base/bytes.h"
#include "base/sfx_format.h"
#include "base/zip_format.h"
#include "codec/zipcrypto.h"
#include "tools/sfxmake/pe_image.h"
#include "tools/sfxmake/zip_archive.h"

namespace {

// The archive as pieces. The stub reads a record's header, name, extra field and
// encryption header from one volume, and passes over a data descriptor on the volume
// that holds the data's end; only entry data may run from one disk onto the next.
struct Piece {
    std::vector<uint8_t> bytes;
    bool splittable = false;
    size_t keepTogether = 0; // bytes at the end of a splittable piece that stay on one disk
    int headOf = -1; // the entry whose local header starts this piece
    int centralOf = -1; // the entry whose central record this piece is
    bool endRecord = false;
};

std::vector<Piece> Pieces(const ZipArchive& archive)
{
    std::vector<Piece> pieces;
    Piece marker {std::vector<uint8_t>(ZIP_SIGNATURE_SIZE)}; // the span marker starts the set
    WriteLe32(marker.bytes.data(), ZIP_SPAN_MARKER_SIGNATURE);
    pieces.push_back(marker);
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        const ZipEntry& e = archive.entries[i];
        const std::vector<uint8_t>& r = e.localRecord;
        size_t head
            = ZIP_LOCAL_SIZE + ReadLe16(r.data() + ZIP_LOCAL_NAME_LENGTH) + ReadLe16(r.data() + ZIP_LOCAL_EXTRA_LENGTH);
        if ((e.flags & ZIP_FLAG_ENCRYPTED) && e.compressedSize >= CRYPT_HEADER_SIZE)
            head += CRYPT_HEADER_SIZE;
        Piece headPiece {std::vector<uint8_t>(r.begin(), r.begin() + (long)head)};
        headPiece.headOf = (int)i;
        pieces.push_back(headPiece);
        if (r.size() > head) { // the data, and its descriptor with the data's last byte
            Piece data {std::vector<uint8_t>(r.begin() + (long)head, r.end()), true};
            data.keepTogether = (e.flags & ZIP_FLAG_DESCRIPTOR) ? ZIP_DESCRIPTOR_SIZE + 1 : 0;
            pieces.push_back(data);
        }
    }
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        Piece central {archive.entries[i].centralRecord};
        central.centralOf = (int)i;
        pieces.push_back(central);
    }
    Piece end {std::vector<uint8_t>(ZIP_END_SIZE, 0)};
    end.bytes.insert(end.bytes.end(), archive.comment.begin(), archive.comment.end());
    end.endRecord = true;
    pieces.push_back(end);
    return pieces;
}

struct Place {
    int volume = 0;
    uint32_t offset = 0;
};

// Packs the pieces into volumes of the given capacities, greedily.
std::vector<std::vector<uint8_t>> Pack(
    std::vector<Piece>& pieces, uint32_t firstCapacity, uint32_t capacity, std::vector<Place>& places)
{
    std::vector<std::vector<uint8_t>> volumes(1);
    auto room = [&] { return (volumes.size() == 1 ? firstCapacity : capacity) - (uint32_t)volumes.back().size(); };
    places.resize(pieces.size());
    for (size_t p = 0; p < pieces.size(); ++p) {
        const std::vector<uint8_t>& bytes = pieces[p].bytes;
        if (!pieces[p].splittable) {
            if (bytes.size() > capacity)
                throw BuildError("a record of " + std::to_string(bytes.size()) + " bytes does not fit on one disk");
            if (bytes.size() > room())
                volumes.emplace_back();
            places[p] = {(int)volumes.size() - 1, (uint32_t)volumes.back().size()};
            volumes.back().insert(volumes.back().end(), bytes.begin(), bytes.end());
            continue;
        }
        places[p] = {(int)volumes.size() - 1, (uint32_t)volumes.back().size()};
        for (size_t at = 0; at < bytes.size();) {
            size_t left = bytes.size() - at, take = std::min<size_t>(room(), left);
            if (take < left) {
                take = std::min(take, left - std::min(left, pieces[p].keepTogether));
                // On the disk where the data ends, a reader that passes over a skipped
                // entry looks for signatures four bytes at a time from the disk's start:
                // the data's last part is cut to a multiple of four.
                if (left - take <= capacity)
                    while (take && (left - take) % 4)
                        --take;
            }
            if (take == 0) {
                volumes.emplace_back();
                continue;
            }
            volumes.back().insert(volumes.back().end(), bytes.begin() + (long)at, bytes.begin() + (long)(at + take));
            at += take;
        }
    }
    return volumes;
}

// Fills in the offsets and disk numbers of the central directory and end record.
void PatchDirectory(const std::vector<Piece>& pieces, const std::vector<Place>& places,
    std::vector<std::vector<uint8_t>>& volumes, uint32_t firstBase)
{
    auto base = [&](int volume) { return volume == 0 ? firstBase : 0u; };
    std::vector<Place> heads;
    for (size_t p = 0; p < pieces.size(); ++p)
        if (pieces[p].headOf >= 0)
            heads.push_back(places[p]);
    int firstCentral = -1;
    uint32_t centralSize = 0, entries = 0;
    for (size_t p = 0; p < pieces.size(); ++p) {
        uint8_t* at = volumes[places[p].volume].data() + places[p].offset;
        if (pieces[p].centralOf >= 0) {
            const Place& head = heads[pieces[p].centralOf];
            WriteLe16(at + ZIP_CENTRAL_DISK_START, (uint16_t)head.volume);
            WriteLe32(at + ZIP_CENTRAL_LOCAL_OFFSET, base(head.volume) + head.offset);
            if (firstCentral < 0)
                firstCentral = (int)p;
            centralSize += (uint32_t)pieces[p].bytes.size();
            ++entries;
        }
        if (pieces[p].endRecord) {
            const Place& central = places[firstCentral >= 0 ? firstCentral : p];
            WriteLe32(at, ZIP_END_SIGNATURE);
            WriteLe16(at + ZIP_END_DISK, (uint16_t)places[p].volume);
            WriteLe16(at + ZIP_END_CENTRAL_DISK, (uint16_t)central.volume);
            WriteLe16(at + ZIP_END_ENTRIES_HERE, (uint16_t)entries);
            WriteLe16(at + ZIP_END_ENTRIES_TOTAL, (uint16_t)entries);
            WriteLe32(at + ZIP_END_CENTRAL_SIZE, centralSize);
            WriteLe32(at + ZIP_END_CENTRAL_OFFSET, base(central.volume) + central.offset);
            WriteLe16(at + ZIP_END_COMMENT_LENGTH, (uint16_t)(pieces[p].bytes.size() - ZIP_END_SIZE));
        }
    }
}

std::string Stem(const std::string& name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

std::vector<SpannedFile> BuildSpannedSet(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& zip,
    const BuildOptions& options, const SpanOptions& span, const std::string& stubName)
{
    PeImage image = LoadCustomizedStub(stub, options.resources);
    ZipArchive archive = ParseZip(zip);
    std::vector<uint8_t> texts = MakeHeaderTexts(options);
    ImageFields fields;
    fields.totalSize = archive.TotalUncompressedSize();
    fields.flags = ResultFlags(options, archive) | SFX_SPANNED | (span.exeVolumes ? (uint32_t)SFX_SPAN_EXE : 0u);
    fields.selfCheck = options.selfCheck;

    // The stub alone (".ZIP" volumes) or the room it leaves on disk 1 (".EXE" volumes).
    uint32_t rawStart = image.AppendOffset();
    uint32_t alignment = image.fileAlignment;
    int64_t firstCapacity;
    if (span.exeVolumes)
        firstCapacity = int64_t((span.diskSize - std::min(span.diskSize, rawStart)) / alignment * alignment)
            - int64_t(texts.size());
    else
        firstCapacity = int64_t(span.diskSize) - int64_t(PlanImage(image, texts.size(), 0).archiveOffset);
    if (firstCapacity < 64)
        throw BuildError("--span " + std::to_string(span.diskSize) + " leaves no room on disk 1 beside the stub");

    std::vector<Piece> pieces = Pieces(archive);
    std::vector<Place> places;
    std::vector<std::vector<uint8_t>> volumes = Pack(pieces, (uint32_t)firstCapacity, span.diskSize, places);

    std::vector<SpannedFile> files;
    const std::string zipName = Stem(stubName) + ".ZIP";
    if (span.exeVolumes) {
        ImageLayout layout = PlanImage(image, texts.size(), volumes[0].size());
        PatchDirectory(pieces, places, volumes, layout.archiveOffset);
        files.push_back({1, stubName, FinishImage(std::move(image), layout, texts, volumes[0], fields).file});
    } else {
        ImageLayout layout = PlanImage(image, texts.size(), 0);
        PatchDirectory(pieces, places, volumes, 0);
        files.push_back({1, stubName, FinishImage(std::move(image), layout, texts, {}, fields).file});
        files.push_back({1, zipName, volumes[0]});
    }
    for (size_t v = 1; v < volumes.size(); ++v)
        files.push_back({(int)v + 1, span.exeVolumes ? stubName : zipName, volumes[v]});
    for (const SpannedFile& f : files)
        if (f.bytes.size() > span.diskSize)
            throw BuildError("disk " + std::to_string(f.disk) + " would need more than --span bytes");
    return files;
}
