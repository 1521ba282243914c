// Windows metafiles: checked record by record here, then played and drawn by the converter program.
#include "media/ConverterRun.h"
#include "media/MetafileRecords.h"
#include "media/PictureReaders.h"

#include "values/Exception.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace ovalon {
using picture_detail::Wmf;
namespace {

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr std::size_t PlaceableSize = 22, HeaderSize = 18;

std::uint16_t Word(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::int16_t ShortInt(const std::uint8_t* p) {
    return std::int16_t(Word(p));
}
std::uint32_t DoubleWord(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Words of parameters in front of the device-independent bitmap of the records that carry one.
int WordsBeforeBitmap(std::uint16_t function) {
    switch (function) {
    case 0x0940:
        return 8;   // META_DIBBITBLT
    case 0x0B41:
        return 10;   // META_DIBSTRETCHBLT
    case 0x0F43:
        return 11;   // META_STRETCHDIB
    case 0x0D33:
        return 9;   // META_SETDIBTODEV
    default:
        return -1;
    }
}

// A bitmap inside a record must be one our own reader accepts: libwmf's reader spins for
// minutes on some damaged headers.
void CheckEmbeddedBitmap(const TPictureInput& input, const std::uint8_t* record, std::size_t bytes,
                         std::uint16_t function) {
    const int before = WordsBeforeBitmap(function);
    // The high byte of the function is the parameter count of the form without a bitmap.
    if (before < 0 || bytes / 2 <= std::size_t(function >> 8) + 3) return;
    const std::size_t start = 6 + std::size_t(before) * 2;
    if (start >= bytes) picture_detail::Fail(input, Wmf, "a bitmap record is truncated");
    picture_detail::DecodeDib(input, Wmf, record + start, bytes - start, 0, false);
}

// The player keeps the selected pen, brush and font of its device context (and of the saved ones) as pointers
// into its object table (it selects each one it creates, too), and deleting an object empties its place there
// for the next object created. Deleting the selected font and making a new one in its place is common and
// harmless; but a record that draws while its pen, brush or font is deleted, or is an object of another kind
// that took the deleted one's place, makes the player read freed memory or, say, a pen's bytes as a font's
// name. Windows keeps a deleted object until it is no longer selected; the player cannot, so such files are
// refused.
class TObjectUse {
public:
    explicit TObjectUse(std::size_t objects) : FKinds(objects, None) {}

    // False when the record draws with a pen, brush or font that is no longer there.
    bool Follow(std::uint16_t function, const std::uint8_t* parameters, std::size_t words) {
        const std::size_t index = words > 0 ? Word(parameters) : FKinds.size();
        switch (function) {
        case 0x02FA:   // META_CREATEPENINDIRECT
            return Create(Pen);
        case 0x02FC:   // META_CREATEBRUSHINDIRECT
        case 0x01F9:   // META_CREATEPATTERNBRUSH
        case 0x0142:   // META_DIBCREATEPATTERNBRUSH
            return Create(Brush);
        case 0x02FB:   // META_CREATEFONTINDIRECT
            return Create(Font);
        case 0x00F7:   // META_CREATEPALETTE
        case 0x06FF:   // META_CREATEREGION
            return Create(Other);
        case 0x012D:   // META_SELECTOBJECT
            if (index < FKinds.size() && FKinds[index] < Other)
                FStates.back()[FKinds[index]] = {index, false};
            return true;
        case 0x001E:   // META_SAVEDC
            FStates.push_back(FStates.back());
            return true;
        case 0x0127: {   // META_RESTOREDC: -n goes n levels back, n > 0 to the nth saved level
            const int level = words > 0 ? ShortInt(parameters) : -1;
            std::size_t keep = FStates.size();
            if (level < 0) keep = FStates.size() - std::min(FStates.size() - 1, std::size_t(-level));
            if (level > 0) keep = std::min(FStates.size(), std::size_t(level));
            FStates.resize(std::max<std::size_t>(keep, 1));
            return true;
        }
        case 0x01F0:   // META_DELETEOBJECT
            if (index >= FKinds.size()) return true;
            FKinds[index] = None;
            for (auto& state : FStates)
                for (TSelection& selection : state)
                    if (selection.Object == index) selection.Gone = true;
            return true;
        case 0x0521:   // META_TEXTOUT
        case 0x0A32:   // META_EXTTEXTOUT
            return !FStates.back()[Font].Gone;
        case 0x0213:   // META_LINETO
        case 0x0325:   // META_POLYLINE
            return !FStates.back()[Pen].Gone;
        case 0x0817:   // META_ARC
        case 0x0830:   // META_CHORD
        case 0x0418:   // META_ELLIPSE
        case 0x081A:   // META_PIE
        case 0x0324:   // META_POLYGON
        case 0x0538:   // META_POLYPOLYGON
        case 0x041B:   // META_RECTANGLE
        case 0x061C:   // META_ROUNDRECT
        case 0x0419:   // META_FLOODFILL
        case 0x0548:   // META_EXTFLOODFILL
        case 0x012B:   // META_PAINTREGION
        case 0x061D:   // META_PATBLT
            return !FStates.back()[Pen].Gone && !FStates.back()[Brush].Gone;
        default:
            return true;
        }
    }

private:
    enum TKind : std::uint8_t { Pen, Brush, Font, Other, None };
    struct TSelection {
        std::size_t Object = std::size_t(-1);   // place in the object table; none: the player's default
        bool Gone = false;   // deleted, or its place holds an object of another kind
    };
    using TState = std::array<TSelection, 3>;   // by kind

    // The player also selects each pen, brush and font it creates.
    bool Create(TKind kind) {
        const auto free = std::find(FKinds.begin(), FKinds.end(), None);
        if (free == FKinds.end()) return true;
        *free = kind;
        const std::size_t index = std::size_t(free - FKinds.begin());
        if (kind >= Other) return true;
        // A new object of the same kind in a selected object's place is what the player then draws with.
        for (auto& state : FStates)
            if (state[kind].Object == index) state[kind].Gone = false;
        FStates.back()[kind] = {index, false};
        return true;
    }

    std::vector<TKind> FKinds;   // by place in the object table
    std::vector<TState> FStates{TState()};   // the saved device contexts, then the one in use
};

}   // namespace

namespace picture_detail {

TWmfLayout CheckWmfRecords(const TPictureInput& input) {
    TWmfLayout layout;
    const std::uint8_t* data = input.Data;
    std::size_t offset = 0;
    if (input.Size >= 4 && DoubleWord(data) == PlaceableKey) {
        if (input.Size < PlaceableSize) picture_detail::Fail(input, Wmf, "the placeable header is truncated");
        const int left = ShortInt(data + 6), top = ShortInt(data + 8), right = ShortInt(data + 10),
                  bottom = ShortInt(data + 12), inch = Word(data + 14);
        layout.Placeable = true;
        if (inch > 0) {
            layout.WidthInches = double(std::abs(right - left)) / inch;
            layout.HeightInches = double(std::abs(bottom - top)) / inch;
        }
        offset = PlaceableSize;
    }
    if (input.Size - offset < HeaderSize)
        picture_detail::Fail(input, Wmf, "the file does not start with a metafile header");
    const std::uint8_t* header = data + offset;
    const std::uint16_t type = Word(header), words = Word(header + 2);
    if ((type != 1 && type != 2) || words != 9)
        picture_detail::Fail(input, Wmf, "the file does not start with a metafile header");
    const std::uint32_t maxRecord = DoubleWord(header + 12);
    TObjectUse objects(Word(header + 10));
    offset += HeaderSize;
    while (true) {
        if (input.Size - offset < 6) picture_detail::Fail(input, Wmf, "the metafile is truncated");
        const std::uint32_t size = DoubleWord(data + offset);   // in 16-bit words
        const std::uint16_t function = Word(data + offset + 4);
        if (size < 3 || size > (input.Size - offset) / 2)
            picture_detail::Fail(input, Wmf, "a record has a bad size");
        if (size > maxRecord) picture_detail::Fail(input, Wmf, "a record is larger than the header allows");
        CheckEmbeddedBitmap(input, data + offset, std::size_t(size) * 2, function);
        if (!objects.Follow(function, data + offset + 6, size - 3))
            picture_detail::Fail(input, Wmf, "a record draws with a deleted object");
        offset += std::size_t(size) * 2;
        if (function == 0) break;
    }
    layout.Length = offset;
    return layout;
}

}   // namespace picture_detail

TPictureImage ReadWmf(const TPictureInput& input) {
    picture_detail::CheckWmfRecords(input);
    return picture_detail::RunMetafileConverter(input, Wmf, "wmf");
}

}   // namespace ovalon
