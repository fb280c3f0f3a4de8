/*
 * Splits the bytes of a metafile into records and then replays them to find out how each shape was
 * drawn. read copies each record whole and notes structural faults, and play walks those records
 * while keeping the object table, the current selections, the fill mode and the pen position.
 * Neither throws on a malformed picture: faults collect as text in errors, so a test can compare
 * the list with an empty one and see all of them at once.
 */
#include "app/capture/EmfReader.h"

#include <cstring>
#include <map>
#include <variant>

namespace emf {

namespace {

constexpr std::uint32_t signature = 0x464D4520;  // " EMF"
constexpr std::uint32_t version = 0x00010000;
constexpr std::uint32_t stockBit = 0x80000000;

// Little-endian: the loop starts at the highest byte, so 01 02 00 00 gives 0x0201. There is no
// bounds check here; callers make sure that four bytes remain.
std::uint32_t readU32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[offset + i];
    return value;
}

}  // namespace

// A field that would reach past the record's end gives a fixed marker instead of reading outside
// the vector, so callers can ask for fields of a short record and see a mismatch.
std::uint32_t Record::u32(std::size_t offset) const {
    if (offset + 4 > bytes.size()) return 0xDEADBEEF;
    return readU32(bytes, offset);
}

std::uint16_t Record::u16(std::size_t offset) const {
    if (offset + 2 > bytes.size()) return 0xDEAD;
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

File read(const std::vector<std::uint8_t>& bytes) {
    File file;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        if (offset + 8 > bytes.size()) {
            file.errors.push_back("truncated record at " + std::to_string(offset));
            break;
        }
        const std::uint32_t type = readU32(bytes, offset);
        const std::uint32_t size = readU32(bytes, offset + 4);
        // A size below 8 could not even cover the type and size fields, and 0 would keep the loop
        // at the same offset for ever. After a bad size the start of the next record is unknown,
        // so the walk ends.
        if (size < 8 || size % 4 != 0 || offset + size > bytes.size()) {
            file.errors.push_back("bad size " + std::to_string(size) + " at " + std::to_string(offset));
            break;
        }
        Record record;
        record.type = type;
        record.bytes.assign(bytes.begin() + offset, bytes.begin() + offset + size);
        file.records.push_back(std::move(record));
        offset += size;
        if (type == endOfFile) break;
    }
    // A walk broken off by a bad record also stops short of the end, so it adds this error to its
    // own.
    if (offset != bytes.size()) file.errors.push_back("bytes after the end record");
    if (file.records.empty() || file.records.front().type != header) {
        file.errors.push_back("no header first");
        // The fields checked below mean something only in a header record.
        return file;
    }
    const Record& head = file.records.front();
    if (head.bytes.size() < 88) file.errors.push_back("header too short");
    if (head.u32(40) != signature) file.errors.push_back("bad signature");
    if (head.u32(44) != version) file.errors.push_back("bad version");
    if (head.u32(48) != bytes.size()) file.errors.push_back("nBytes differs from the file size");
    if (head.u32(52) != file.records.size()) file.errors.push_back("nRecords differs from the records");
    if (file.records.back().type != endOfFile) file.errors.push_back("no end record last");
    // Starts at 1 because the record at 0 is already known to be the header.
    for (std::size_t i = 1; i < file.records.size(); ++i)
        if (file.records[i].type == header) file.errors.push_back("second header");
    return file;
}

Playback play(const File& file) {
    Playback out;
    if (file.records.empty()) return out;
    // The size counts the reserved handle 0: with a size of 3, only handles 1 and 2 may be
    // created.
    const std::uint32_t tableSize = file.records.front().u16(56);

    using Object = std::variant<Pen, Brush>;
    // Holds the handles created and not yet deleted; what is left at the end was leaked.
    std::map<std::uint32_t, Object> live;
    Pen pen{penSolid, 1, 0};
    Brush brush{brushSolid, 0xFFFFFF};
    // pen and brush are copies of the selected objects, so the handles are kept beside them to
    // notice a deletion while selected.
    std::uint32_t selectedPen = stockBlackPen;
    std::uint32_t selectedBrush = stockWhiteBrush;
    std::uint32_t fillMode = alternate;
    std::int32_t currentX = 0;
    std::int32_t currentY = 0;

    auto error = [&](const std::string& what, std::size_t index) {
        out.errors.push_back(what + " (record " + std::to_string(index) + ")");
    };
    // A fault is noted but the object is stored all the same, replacing one under the same handle,
    // so that playback goes on and later records do not raise follow-up errors.
    auto create = [&](std::uint32_t handle, Object object, std::size_t index) {
        if (handle == 0 || handle >= tableSize) error("handle outside the table", index);
        if (live.count(handle)) error("handle created twice", index);
        live[handle] = object;
        if (handle > out.largestHandle) out.largestHandle = handle;
    };

    for (std::size_t i = 0; i < file.records.size(); ++i) {
        const Record& r = file.records[i];
        Shape shape;
        switch (r.type) {
        case createPen:
            // The record's own type and size take the first 8 bytes, so its fields start at 8. The
            // width is a pair whose second half, at 20, is not used.
            create(r.u32(8), Pen{r.u32(12), r.i32(16), r.u32(24)}, i);
            break;
        case createBrushIndirect:
            create(r.u32(8), Brush{r.u32(12), r.u32(16)}, i);
            break;
        case selectObject: {
            const std::uint32_t handle = r.u32(8);
            // Stock objects never enter the table, so they are told apart by the high bit before
            // the lookup.
            if (handle & stockBit) {
                if (handle == stockNullPen) { pen = Pen{penNull, 0, 0}; selectedPen = handle; }
                else if (handle == stockBlackPen) { pen = Pen{penSolid, 1, 0}; selectedPen = handle; }
                else if (handle == stockNullBrush) { brush = Brush{brushNull, 0}; selectedBrush = handle; }
                else if (handle == stockWhiteBrush) { brush = Brush{brushSolid, 0xFFFFFF}; selectedBrush = handle; }
                else error("unexpected stock object", i);
            } else if (!live.count(handle)) {
                error("selecting an unknown handle", i);
            } else if (const Pen* p = std::get_if<Pen>(&live[handle])) {
                pen = *p;
                selectedPen = handle;
            } else {
                brush = std::get<Brush>(live[handle]);
                selectedBrush = handle;
            }
            break;
        }
        case deleteObject: {
            const std::uint32_t handle = r.u32(8);
            if (!live.count(handle)) error("deleting an unknown handle", i);
            if (handle == selectedPen || handle == selectedBrush) error("deleting a selected object", i);
            live.erase(handle);
            break;
        }
        case setPolyFillMode:
            fillMode = r.u32(8);
            break;
        case moveToEx:
            currentX = r.i32(8);
            currentY = r.i32(12);
            break;
        case lineTo:
            // A line runs from the current position and leaves it at its own end, so connected
            // lines need only one moveToEx. The geometry has to be taken before the position
            // moves.
            shape.geometry = {currentX, currentY, r.i32(8), r.i32(12)};
            currentX = r.i32(8);
            currentY = r.i32(12);
            break;
        case ellipse:
        case rectangle:
            shape.geometry = {r.i32(8), r.i32(12), r.i32(16), r.i32(20)};
            break;
        case polygon:
        case polyline: {
            const std::uint32_t count = r.u32(24);
            // The points start at 28 with 8 bytes each, so a triangle's record has 28 + 24 = 52
            // bytes. If the count claims more, the loop still stops at the record's end.
            if (r.bytes.size() != 28 + 8 * static_cast<std::size_t>(count)) error("point count and size differ", i);
            for (std::uint32_t k = 0; k < count && 28 + 8 * k + 8 <= r.bytes.size(); ++k) {
                shape.geometry.push_back(r.i32(28 + 8 * k));
                shape.geometry.push_back(r.i32(32 + 8 * k));
            }
            break;
        }
        default:
            break;
        }
        // Only drawing records fill the geometry. The shape takes copies of the state at this
        // moment, so later selections do not change it; a polygon without points gives no shape.
        if (!shape.geometry.empty()) {
            shape.type = r.type;
            shape.pen = pen;
            shape.brush = brush;
            shape.fillMode = fillMode;
            out.shapes.push_back(std::move(shape));
        }
    }
    if (!live.empty()) out.errors.push_back(std::to_string(live.size()) + " objects never deleted");
    return out;
}

}  // namespace emf
