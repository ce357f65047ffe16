// gen_icon: draws the program icon, an open cardboard box with a green arrow rising
// out of it, and writes it as a Windows .ico file with a 32x32 and a 16x16 image.
//
// The scene is a few polygons on a 32-unit grid whose edges are straight or at 45
// degrees, so both sizes come out crisp without anti-aliasing. Every shape gets an
// outline where it meets the background or a shape behind it, and a bevel (light
// above and left, dark below and right). Images are 16 colours (4 bits a pixel) with
// a transparency mask: about 1 KiB for both, and every Windows shows them.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/sfxmake/byte_writer.h"

namespace {

enum Colour : uint8_t {
    TRANSPARENT,
    BOX_OUTLINE,
    BOX_LIGHT,
    BOX_MID,
    BOX_DARK,
    INSIDE,
    ARROW_OUTLINE,
    ARROW_LIGHT,
    ARROW_MID,
    ARROW_DARK,
    ZIP_LIGHT,
    ZIP_DARK,
    COLOUR_COUNT = 16
};

const uint32_t kPalette[COLOUR_COUNT] = {
    0x000000,
    0x3B2410,
    0xEDC684,
    0xCF9650,
    0xA0662A,
    0x5A3518,
    0x14561F,
    0x9BE37D,
    0x3FAE4A,
    0x23823A,
    0xF2F2F2,
    0x6E6E6E,
    0,
    0,
    0,
    0,
};

struct Point {
    int x, y;
};

struct Material {
    Colour outline, light, mid, dark;
};
const Material kCardboard = {BOX_OUTLINE, BOX_LIGHT, BOX_MID, BOX_DARK};
const Material kFlap = {BOX_OUTLINE, BOX_LIGHT, BOX_LIGHT, BOX_MID};
const Material kInside = {BOX_OUTLINE, INSIDE, INSIDE, INSIDE};
const Material kArrow = {ARROW_OUTLINE, ARROW_LIGHT, ARROW_MID, ARROW_DARK};

struct Shape {
    std::vector<Point> corners; // on the 32-unit grid, in order around the shape
    Material material;
    bool zipper; // the front face carries a zip fastener down its middle
};

// Back to front: the box's open top, the flaps, the arrow, then the front face.
const std::vector<Shape> kScene = {
    {{{8, 12}, {24, 12}, {28, 16}, {4, 16}}, kInside, false},
    {{{4, 16}, {8, 12}, {4, 8}, {0, 12}}, kFlap, false},
    {{{28, 16}, {24, 12}, {28, 8}, {32, 12}}, kFlap, false},
    {{{16, 1}, {24, 9}, {19, 9}, {19, 22}, {13, 22}, {13, 9}, {8, 9}}, kArrow, false},
    {{{4, 16}, {28, 16}, {28, 30}, {4, 30}}, kCardboard, true},
};

// Even-odd test of a point against a polygon.
bool Inside(const std::vector<Point>& polygon, double x, double y)
{
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < a.x + (b.x - a.x) * (y - a.y) / double(b.y - a.y))
            inside = !inside;
    }
    return inside;
}

class Canvas {
public:
    explicit Canvas(int size)
        : size_(size)
        , owner_(size * size, -1)
        , colour_(size * size, TRANSPARENT)
    {
    }

    void Draw(const std::vector<Shape>& scene)
    {
        double unit = 32.0 / size_;
        for (int s = 0; s < (int)scene.size(); ++s)
            for (int y = 0; y < size_; ++y)
                for (int x = 0; x < size_; ++x)
                    if (Inside(scene[s].corners, (x + 0.5) * unit, (y + 0.5) * unit))
                        owner_[y * size_ + x] = s;
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x)
                if (owner_[y * size_ + x] >= 0)
                    colour_[y * size_ + x] = Shade(scene[owner_[y * size_ + x]], x, y);
    }

    Colour At(int x, int y) const { return colour_[y * size_ + x]; }

private:
    int Owner(int x, int y) const { return x < 0 || y < 0 || x >= size_ || y >= size_ ? -1 : owner_[y * size_ + x]; }

    // An edge pixel borders the background or a shape drawn before this one.
    bool IsEdge(int x, int y) const
    {
        int own = Owner(x, y);
        const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
        for (int i = 0; i < 4; ++i)
            if (Owner(x + dx[i], y + dy[i]) < own)
                return true;
        return false;
    }

    bool IsEdgeOf(int x, int y, int own) const { return Owner(x, y) != own || IsEdge(x, y); }

    Colour Shade(const Shape& shape, int x, int y) const
    {
        int own = Owner(x, y);
        if (IsEdge(x, y))
            return shape.material.outline;
        if (shape.zipper && (x == size_ / 2 - 1 || x == size_ / 2))
            return ((x + y) % 2) ? ZIP_LIGHT : ZIP_DARK;
        if (IsEdgeOf(x - 1, y, own) || IsEdgeOf(x, y - 1, own))
            return shape.material.light;
        if (IsEdgeOf(x + 1, y, own) || IsEdgeOf(x, y + 1, own))
            return shape.material.dark;
        return shape.material.mid;
    }

    int size_;
    std::vector<int> owner_;
    std::vector<Colour> colour_;
};

// One icon image: BITMAPINFOHEADER, palette, 4-bit colour rows and 1-bit mask rows,
// both bottom-up and padded to 4 bytes.
std::vector<uint8_t> IconImage(int size)
{
    Canvas canvas(size);
    canvas.Draw(kScene);
    std::vector<uint8_t> out;
    Put32(out, 40);
    Put32(out, (uint32_t)size);
    Put32(out, (uint32_t)size * 2); // colour rows and mask rows
    Put16(out, 1);
    Put16(out, 4);
    for (int i = 0; i < 6; ++i)
        Put32(out, 0); // no compression, sizes and colour counts implied
    for (uint32_t rgb : kPalette)
        Put32(out, rgb); // as B, G, R, 0
    int colourRow = (size / 2 + 3) / 4 * 4, maskRow = (size / 8 + 3) / 4 * 4;
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(colourRow, 0);
        for (int x = 0; x < size; ++x)
            row[x / 2] |= (uint8_t)(canvas.At(x, y) << (x % 2 ? 0 : 4));
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskRow, 0);
        for (int x = 0; x < size; ++x)
            if (canvas.At(x, y) == TRANSPARENT)
                row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> IconFile(const std::vector<int>& sizes)
{
    std::vector<std::vector<uint8_t>> images;
    for (int size : sizes)
        images.push_back(IconImage(size));
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1); // an icon
    Put16(out, (uint16_t)images.size());
    uint32_t offset = 6 + 16 * (uint32_t)images.size();
    for (size_t i = 0; i < images.size(); ++i) {
        out.push_back((uint8_t)sizes[i]);
        out.push_back((uint8_t)sizes[i]);
        out.push_back(COLOUR_COUNT);
        out.push_back(0);
        Put16(out, 1); // planes
        Put16(out, 4); // bits a pixel
        Put32(out, (uint32_t)images[i].size());
        Put32(out, offset);
        offset += (uint32_t)images[i].size();
    }
    for (const std::vector<uint8_t>& image : images)
        out.insert(out.end(), image.begin(), image.end());
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_icon OUTPUT.ico\n");
        return 2;
    }
    std::vector<uint8_t> icon = IconFile({32, 16});
    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(icon.data(), 1, icon.size(), out) != icon.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "gen_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
