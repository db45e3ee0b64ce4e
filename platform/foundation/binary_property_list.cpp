/*
 * Validates binary property lists before anything parses them, and writes and reads a list holding
 * a single date. check() reads the trailer, then Checker makes two passes: readObject() bounds
 * every object in the offset table and records where each array, set or dictionary keeps its
 * references, and measureFromTop() walks from the top object to reject cycles, nesting beyond
 * maxDepth and shared objects that expand into too many values. A problem comes back as a phrase;
 * none means the data passed.
 */
#include "platform/foundation/binary_property_list.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace foundation::binary_property_list {
namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;
// Expanding shared objects may give up to this many values, or eight for
// each object and reference stored, whichever is more.
constexpr std::uint64_t kExpansionFloor = std::uint64_t{1} << 22;
constexpr std::uint64_t kExpansionPerStoredItem = 8;

// Object markers: the high four bits name the kind.
constexpr unsigned kInteger = 0x1;
constexpr unsigned kAsciiString = 0x5;
constexpr unsigned kUtf16String = 0x6;
constexpr unsigned kArray = 0xA;
constexpr unsigned kSet = 0xC;
constexpr unsigned kDictionary = 0xD;
constexpr std::uint8_t kDateMarker = 0x33;

// A big-endian unsigned number of 1 to 8 bytes; none when it leaves the data.
std::optional<std::uint64_t> readNumber(std::string_view bytes, std::uint64_t offset, std::uint64_t width)
{
    // Width is compared with the room left after offset rather than added to it, so no sum can
    // overflow.
    if (width == 0 || width > 8 || offset > bytes.size() || width > bytes.size() - offset)
        return std::nullopt;
    std::uint64_t number = 0;
    for (std::uint64_t i = 0; i < width; ++i)
        number = number << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
    return number;
}

struct Trailer {
    std::uint64_t offsetSize;
    std::uint64_t refSize;
    std::uint64_t objectCount;
    std::uint64_t topObject;
    std::uint64_t tableOffset;
    std::uint64_t dataEnd; // where object data must end: the trailer
};

std::optional<Trailer> readTrailer(std::string_view bytes)
{
    if (bytes.size() < kMagic.size() + kTrailerSize || !bytes.starts_with(kMagic))
        return std::nullopt;
    const std::uint64_t at = bytes.size() - kTrailerSize;
    // The trailer is the last 32 bytes: six unused, the offset and reference sizes, then the
    // object count, top object and offset-table position as eight-byte numbers. The size check
    // above puts every one of these reads inside the data, so none of the dereferences meets an
    // empty result.
    Trailer t{*readNumber(bytes, at + 6, 1), *readNumber(bytes, at + 7, 1), *readNumber(bytes, at + 8, 8),
              *readNumber(bytes, at + 16, 8), *readNumber(bytes, at + 24, 8), at};
    // The last condition keeps the offset table between its start and the trailer, which also
    // keeps object * offsetSize from overflowing: with the trailer at 100, a table at 90 and
    // two-byte offsets, at most five objects fit.
    const bool sane = t.offsetSize >= 1 && t.offsetSize <= 8 && t.refSize >= 1 && t.refSize <= 8
                      && t.objectCount >= 1 && t.topObject < t.objectCount && t.tableOffset >= kMagic.size()
                      && t.tableOffset <= at && t.objectCount <= (at - t.tableOffset) / t.offsetSize;
    return sane ? std::optional(t) : std::nullopt;
}

std::optional<std::uint64_t> objectOffset(std::string_view bytes, const Trailer& t, std::uint64_t object)
{
    auto offset = readNumber(bytes, t.tableOffset + object * t.offsetSize, t.offsetSize);
    // An offset below the header or at the trailer is refused, so the marker byte at it can always
    // be read.
    if (!offset || *offset < kMagic.size() || *offset >= t.dataEnd)
        return std::nullopt;
    return offset;
}

class Checker {
public:
    Checker(std::string_view bytes, const Trailer& trailer, int maxDepth)
        : bytes_(bytes)
        , t_(trailer)
        , maxDepth_(static_cast<std::uint64_t>(maxDepth))
        , objects_(trailer.objectCount)
    {
    }

    std::optional<std::string> run()
    {
        for (std::uint64_t i = 0; i < t_.objectCount; ++i)
            if (auto problem = readObject(i))
                return problem;
        return measureFromTop();
    }

private:
    struct Object {
        bool container = false;
        std::uint64_t refsAt = 0;
        std::uint64_t refCount = 0;
    };
    enum class Visit : std::uint8_t { Unseen, Open, Done };

    std::optional<std::string> readObject(std::uint64_t index)
    {
        const std::string name = "object " + std::to_string(index);
        const auto offset = objectOffset(bytes_, t_, index);
        if (!offset)
            return name + " lies outside the data";
        const auto marker = static_cast<std::uint8_t>(bytes_[*offset]);
        const unsigned kind = marker >> 4;
        if (kind == kInteger)
            return checkInteger(name, *offset, marker);
        // Markers of any other kind are accepted here without further checks.
        if (kind != kAsciiString && kind != kUtf16String && kind != kArray && kind != kSet && kind != kDictionary)
            return std::nullopt;

        // A count in the low four bits, or 0xF and a one- to eight-byte integer object after the marker.
        std::uint64_t count = marker & 0xF;
        std::uint64_t at = *offset + 1;
        // For a marker such as 0xAF followed by 0x11, the count is the two-byte number after them;
        // low bits above 3 would mean a width over eight bytes and are refused.
        if (count == 0xF) {
            auto sizeMarker = readNumber(bytes_, at, 1);
            if (!sizeMarker || (*sizeMarker >> 4) != 0x1 || (*sizeMarker & 0xF) > 3)
                return name + " has a damaged length";
            const std::uint64_t width = std::uint64_t{1} << (*sizeMarker & 0xF);
            auto length = readNumber(bytes_, at + 1, width);
            if (!length)
                return name + " has a damaged length";
            count = *length;
            at += 1 + width;
        }
        if (at > t_.dataEnd)
            return name + " leaves the data";
        // The checks below divide this room rather than multiply the count, so a huge stated count
        // cannot overflow.
        const std::uint64_t room = t_.dataEnd - at;

        if (kind == kAsciiString || kind == kUtf16String) {
            const std::uint64_t unit = kind == kAsciiString ? 1 : 2;
            if (count > room / unit)
                return name + " leaves the data";
            for (std::uint64_t i = 0; i < count; ++i) {
                const auto* c = bytes_.data() + at + i * unit;
                // A UTF-16 unit is NUL only when both of its bytes are zero.
                if (c[0] == 0 && (unit == 1 || c[1] == 0))
                    return name + " holds text with a NUL character";
            }
            return std::nullopt;
        }

        const std::uint64_t refsPerEntry = kind == kDictionary ? 2 : 1; // a key and a value
        // With 10 bytes left, two-byte references and a dictionary, 10 / 2 / 2 allows at most two
        // entries, each a key reference and a value reference.
        if (count > room / t_.refSize / refsPerEntry)
            return name + " leaves the data";
        const std::uint64_t refCount = count * refsPerEntry;
        objects_[index] = Object{true, at, refCount};
        storedRefs_ += refCount;
        // Every reference must name an existing object, because the walk below indexes its tables
        // by reference.
        for (std::uint64_t k = 0; k < refCount; ++k)
            if (ref(objects_[index], k) >= t_.objectCount)
                return name + " refers to an object that does not exist";
        return std::nullopt;
    }

    // The library reads only the lower half of a 128-bit integer: one whose
    // upper half is not zero would silently become another number.
    std::optional<std::string> checkInteger(const std::string& name, std::uint64_t offset, std::uint8_t marker) const
    {
        constexpr std::uint8_t kSixteenBytes = 4; // the low bits give the width as a power of two
        if ((marker & 0xF) != kSixteenBytes)
            return std::nullopt;
        const auto upper = readNumber(bytes_, offset + 1, 8);
        // All sixteen bytes after the marker must end before the trailer, though only the upper
        // eight are read.
        if (!upper || offset + 17 > t_.dataEnd)
            return name + " leaves the data";
        if (*upper != 0)
            return name + " is a 128-bit integer whose upper half is not zero";
        return std::nullopt;
    }

    std::uint64_t ref(const Object& o, std::uint64_t k) const
    {
        // The dereference relies on readObject() having kept every reference of the object inside
        // the data, which run() ensures before the walk.
        return *readNumber(bytes_, o.refsAt + k * t_.refSize, t_.refSize);
    }

    // Depth-first over the references, each object measured once: its height
    // in containers and the number of values it expands to.
    std::optional<std::string> measureFromTop()
    {
        // A top object that is not a container has one level and one value, so nothing is
        // measured.
        if (!objects_[t_.topObject].container)
            return std::nullopt;
        const std::uint64_t valueLimit =
            std::max(kExpansionFloor, kExpansionPerStoredItem * (t_.objectCount + storedRefs_));
        const std::string tooDeep = "nests deeper than " + std::to_string(maxDepth_) + " levels";
        std::vector<Visit> visits(t_.objectCount, Visit::Unseen);
        std::vector<std::uint64_t> heights(t_.objectCount, 0);
        std::vector<std::uint64_t> values(t_.objectCount, 1);
        struct Frame {
            std::uint64_t object;
            std::uint64_t next;
        };
        // The top container alone is one level, so a limit below one rejects any container at the
        // top.
        if (maxDepth_ < 1)
            return tooDeep;
        std::vector<Frame> path{{t_.topObject, 0}};
        visits[t_.topObject] = Visit::Open;

        while (!path.empty()) {
            // frame refers into path; each push_back is followed straight by continue, so the
            // reference is never used after the vector may have moved.
            Frame& frame = path.back();
            const Object& object = objects_[frame.object];
            if (frame.next < object.refCount) {
                const std::uint64_t child = ref(object, frame.next++);
                // Non-container children count as one value and add no height, matching the
                // tables' starting values of 1 and 0.
                if (!objects_[child].container)
                    continue;
                // A child still open is an ancestor on the current path, so the references form a
                // cycle.
                if (visits[child] == Visit::Open)
                    return std::string("refers back into itself");
                // A finished child is not walked again; its stored height tells how deep it would
                // reach under this path.
                if (visits[child] == Visit::Done) {
                    if (path.size() + heights[child] > maxDepth_)
                        return tooDeep;
                    continue;
                }
                if (path.size() + 1 > maxDepth_)
                    return tooDeep;
                visits[child] = Visit::Open;
                path.push_back({child, 0});
                continue;
            }
            // All children are finished here, so their heights and counts are known: an array of
            // three strings gets height 1 and 1 + 3 = 4 values.
            std::uint64_t height = 0;
            std::uint64_t count = 1;
            for (std::uint64_t k = 0; k < object.refCount; ++k) {
                const std::uint64_t child = ref(object, k);
                height = std::max(height, heights[child]);
                // The count stops one above the limit, so repeated sharing cannot overflow it.
                count = std::min(count + values[child], valueLimit + 1);
            }
            if (count > valueLimit)
                return "expands to more than " + std::to_string(valueLimit) + " values";
            heights[frame.object] = height + 1;
            values[frame.object] = count;
            visits[frame.object] = Visit::Done;
            path.pop_back();
        }
        return std::nullopt;
    }

    std::string_view bytes_;
    Trailer t_;
    std::uint64_t maxDepth_;
    std::vector<Object> objects_;
    std::uint64_t storedRefs_ = 0;
};

} // namespace

std::optional<std::string> check(std::string_view bytes, int maxDepth)
{
    const auto trailer = readTrailer(bytes);
    if (!trailer)
        return std::string("has no valid header and trailer");
    return Checker(bytes, *trailer, maxDepth).run();
}

std::string encodeDate(double secondsSince2001)
{
    // Builds a 50-byte list: the 8-byte header, the date marker and the double's bits big-endian,
    // a one-entry offset table at 17 pointing at offset 8, then the 32-byte trailer, which makes
    // dataEnd 18.
    std::string list(kMagic);
    list += static_cast<char>(kDateMarker);
    const auto bits = std::bit_cast<std::uint64_t>(secondsSince2001);
    for (int shift = 56; shift >= 0; shift -= 8)
        list += static_cast<char>(bits >> shift & 0xFF);
    const std::uint64_t tableOffset = list.size();
    list += static_cast<char>(kMagic.size()); // the one object's offset
    const auto appendNumber = [&](std::uint64_t n) {
        for (int shift = 56; shift >= 0; shift -= 8)
            list += static_cast<char>(n >> shift & 0xFF);
    };
    list.append(6, '\0');
    list += '\1'; // offset size
    list += '\1'; // reference size
    appendNumber(1); // objects
    appendNumber(0); // top object
    appendNumber(tableOffset);
    return list;
}

std::optional<double> decodeDate(std::string_view bytes)
{
    const auto trailer = readTrailer(bytes);
    if (!trailer)
        return std::nullopt;
    const auto offset = objectOffset(bytes, *trailer, trailer->topObject);
    if (!offset || static_cast<std::uint8_t>(bytes[*offset]) != kDateMarker)
        return std::nullopt;
    const auto bits = readNumber(bytes, *offset + 1, 8);
    // The date's eight bytes must end before the trailer: in the list encodeDate() makes, 8 + 9 =
    // 17 stays under 18.
    if (!bits || *offset + 9 > trailer->dataEnd)
        return std::nullopt;
    return std::bit_cast<double>(*bits);
}

} // namespace foundation::binary_property_list
