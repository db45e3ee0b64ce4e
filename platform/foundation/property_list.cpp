/*
 * Converts between property-list bytes, in XML or binary form, and the dynamic Value, through
 * libplist's node tree. On reading, parseTree first runs strict format checks and a depth limit
 * over the raw bytes and only then lets the library parse them. PropertyListReader then walks the
 * nodes recursively, keeping a KeyPath for messages and stopping at the first refusal, whose error
 * it holds. On writing, PropertyListWriter builds a complete node tree or refuses, and only a
 * complete tree is serialised by the library. Dates never pass through the library's date calls.
 */
#include "platform/foundation/property_list.h"

#include "platform/foundation/binary_property_list.h"
#include "platform/foundation/key_path.h"
#include "platform/foundation/xml_property_list.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace foundation {
namespace {

// 31 years including 8 leap days: 11323 days of 86400 seconds.
constexpr double kSecondsFrom1970To2001 = 978307200;
// What an XML list can write: 0001-01-01T00:00:00Z up to the end of 9999.
constexpr double kFirstXmlDate = -62135596800;
// Exclusive bound: the first second of the year 10000.
constexpr double kEndOfXmlDates = 253402300800;

// A Node owns a library node together with its children. release() hands the node to a parent,
// which then owns it.
struct NodeFree {
    void operator()(void* node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeFree>;

// Iterators and dictionary keys come from the library as malloc'd memory and are freed with free.
struct MallocFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Malloced = std::unique_ptr<T, MallocFree>;

// The description goes through printableText, so quoting a bad key or text still gives a readable
// message.
Error readError(const std::string& description)
{
    return Error::withDescription(kCocoaErrorDomain, kPropertyListReadCorruptError, printableText(description));
}

Error writeError(const std::string& description)
{
    return Error::withDescription(kCocoaErrorDomain, kPropertyListWriteInvalidError, printableText(description));
}

// Whether an XML list can write the date: the second it falls in is within the years 1 to 9999.
bool xmlCanWrite(double secondsSince1970)
{
    // Flooring decides by the second the instant falls in. Example: 253402300799.9 floors to
    // 253402300799 and is accepted, while -62135596800.5 floors to the second before the year 1
    // and is refused.
    const double second = std::floor(secondsSince1970);
    return second >= kFirstXmlDate && second < kEndOfXmlDates;
}

// Dates cross to and from the library as one-object binary lists: its own date
// calls lose range and sign (see binary_property_list.h).
Node newDateNode(double secondsSince2001)
{
    // If the library will not parse the list, node stays null and the caller refuses the date.
    const std::string list = binary_property_list::encodeDate(secondsSince2001);
    plist_t node = nullptr;
    plist_from_bin(list.data(), static_cast<std::uint32_t>(list.size()), &node);
    return Node(node);
}

std::optional<double> dateSecondsSince2001(plist_t node)
{
    char* bytes = nullptr;
    std::uint32_t length = 0;
    // bytes stays null when the library cannot write the node. decodeDate can also answer none.
    plist_to_bin(node, &bytes, &length);
    if (!bytes)
        return std::nullopt;
    const std::unique_ptr<char, void (*)(char*)> owned(bytes, plist_to_bin_free);
    return binary_property_list::decodeDate(std::string_view(bytes, length));
}

// Recursive: the checks before parsing bound the nesting. Refuses what the
// writer could not write back in the same format.
class PropertyListReader {
public:
    explicit PropertyListReader(PropertyListFormat format)
        : format_(format)
    {
    }

    // Answers none only after refuse has recorded an error. Every case that succeeds returns a
    // Value.
    std::optional<Value> read(plist_t node)
    {
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: return readInteger(node);
        case PLIST_REAL: {
            double r = 0;
            plist_get_real_val(node, &r);
            return Value(r);
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            // A null pointer from the library reads as empty text.
            std::string s(text ? text : "", text ? length : 0);
            // The writer refuses such text too, so this keeps every value that is read writable
            // back.
            if (!isValidUtf8(s))
                return refuse("text that is not UTF-8");
            return Value(std::move(s));
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            // A null data pointer reads as empty bytes.
            const auto* data = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
            return Value(Bytes{data ? std::vector<std::uint8_t>(data, data + length) : std::vector<std::uint8_t>{}});
        }
        case PLIST_DATE: {
            auto seconds = dateSecondsSince2001(node);
            if (!seconds)
                return refuse("a date the parser could not hand over");
            // The library counts from 2001; adding the offset moves the count to 1970, so 0
            // becomes 978307200.
            const Date date{*seconds + kSecondsFrom1970To2001};
            if (!std::isfinite(date.secondsSince1970))
                return refuse("a date that is not a finite time");
            // A leap second can carry 9999-12-31T23:59:60Z into the year 10000.
            if (format_ == PropertyListFormat::XML && !xmlCanWrite(date.secondsSince1970))
                return refuse("a date outside the years 1 to 9999");
            return Value(date);
        }
        case PLIST_ARRAY: return readArray(node);
        case PLIST_DICT: return readDictionary(node);
        case PLIST_UID: return refuse("a keyed-archive UID");
        // Both fall through to the refusal below.
        case PLIST_KEY:
        case PLIST_NONE: break;
        }
        return refuse("a value of unknown kind");
    }

    // Each entry of a top-level dictionary on its own: one that cannot be read
    // is left out, its error kept.
    PropertyListEntries readEntries(plist_t node)
    {
        // A refused entry leaves its steps on path_, because readEntry pops only on success. A
        // fresh KeyPath lets the next entry start at the top level. The visitor always answers
        // true, so every entry is tried.
        PropertyListEntries read;
        std::vector<Dictionary::Entry> entries;
        forEachEntry(node, [&](std::string key, plist_t item) {
            if (auto value = readEntry(key, item)) {
                entries.emplace_back(std::move(key), std::move(*value));
            } else {
                read.leftOut.push_back(takeError());
                path_ = KeyPath();
            }
            return true;
        });
        read.entries = Dictionary(std::move(entries));
        return read;
    }

    // Valid only after read has answered none. It leaves error_ engaged but moved from, until a
    // later refusal overwrites it.
    Error takeError() { return std::move(*error_); }

private:
    std::optional<Value> readInteger(plist_t node)
    {
        std::uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        // The 64 bits read as signed. Any number from 0 to the signed maximum is kept directly.
        const auto i = static_cast<std::int64_t>(bits);
        if (i >= 0)
            return Value(i);
        // The library keeps negatives and unsigned values above the signed
        // range in the same 64 bits; only the latter differ from a fresh node.
        const Node probe(plist_new_uint(bits));
        // A match means the node stores a negative number, which i already holds: all bits set
        // reads as -1.
        if (plist_compare_node_value(node, probe.get()))
            return Value(i);
        // A real would round it and an integer wrap it: neither keeps the number.
        return refuse("an integer above the signed 64-bit range (" + std::to_string(bits) + ")");
    }

    std::optional<Value> readArray(plist_t node)
    {
        Array items;
        // The iterator below is freed on every return, the early refusal included.
        items.reserve(plist_array_get_size(node));
        plist_array_iter iter = nullptr;
        plist_array_new_iter(node, &iter);
        const Malloced<void> ownedIter(iter);
        for (plist_t item = nullptr;;) {
            plist_array_next_item(node, iter, &item);
            if (!item)
                break;
            // items.size() is this item's index, since items grows only on success. On a refusal
            // the step stays pushed, and read stops there.
            path_.pushIndex(items.size());
            auto value = read(item);
            if (!value)
                return std::nullopt;
            items.push_back(std::move(*value));
            path_.pop();
        }
        return Value(std::move(items));
    }

    std::optional<Value> readDictionary(plist_t node)
    {
        std::vector<Dictionary::Entry> entries;
        entries.reserve(plist_dict_get_size(node));
        // whole is false once an entry is refused; the entries gathered so far are dropped with
        // it.
        const bool whole = forEachEntry(node, [&](std::string key, plist_t item) {
            auto value = readEntry(key, item);
            if (value)
                entries.emplace_back(std::move(key), std::move(*value));
            return value.has_value();
        });
        if (!whole)
            return std::nullopt;
        return Value(Dictionary(std::move(entries)));
    }

    // Calls visit(key, item) in order while it answers true; answers whether it always did.
    template <class Visit>
    static bool forEachEntry(plist_t node, Visit visit)
    {
        // Each key is taken over by ownedKey on its turn, so it is freed whichever way the loop
        // leaves. A null item or key marks the end.
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        const Malloced<void> ownedIter(iter);
        for (;;) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &rawKey, &item);
            const Malloced<char> ownedKey(rawKey);
            if (!item || !rawKey)
                return true;
            if (!visit(std::string(rawKey), item))
                return false;
        }
    }

    // The value under `key`, read with the key on the path.
    std::optional<Value> readEntry(const std::string& key, plist_t item)
    {
        // Pushed before the check, so a refusal names the offending key itself.
        path_.pushKey(key);
        if (!isValidUtf8(key))
            return refuse("a key that is not UTF-8");
        auto value = read(item);
        if (value)
            path_.pop();
        return value;
    }

    // Answers none so that callers can return it directly. A later refusal replaces an earlier
    // error.
    std::nullopt_t refuse(const std::string& what)
    {
        error_ = readError("The property list holds " + what + " (" + path_.describe() + ")");
        return std::nullopt;
    }

    PropertyListFormat format_;
    KeyPath path_;
    std::optional<Error> error_;
};

class PropertyListWriter {
public:
    explicit PropertyListWriter(PropertyListFormat format)
        : format_(format)
    {
    }

    // The whole tree, or none and an error: nothing partial is ever written.
    Node convert(const Value& value)
    {
        // Integers are written as their 64 bits: -1 becomes all bits set, which readInteger turns
        // back into -1.
        switch (value.kind()) {
        case Value::Kind::Null: return refuse("null");
        case Value::Kind::Boolean: return Node(plist_new_bool(*value.asBool()));
        case Value::Kind::Integer: return Node(plist_new_uint(static_cast<std::uint64_t>(*value.asInteger())));
        case Value::Kind::Real: return Node(plist_new_real(*value.asReal()));
        case Value::Kind::String:
            if (!checkText(*value.asString(), "text"))
                return nullptr;
            // c_str is complete here because checkText has ruled out a NUL.
            return Node(plist_new_string(value.asString()->c_str()));
        case Value::Kind::Bytes: {
            const auto& data = value.asBytes()->data;
            // Passed with a length, so bytes may include NULs.
            return Node(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
        }
        case Value::Kind::Date: return convertDate(*value.asDate());
        case Value::Kind::Array: return convertArray(*value.asArray());
        case Value::Kind::Dictionary: return convertDictionary(*value.asDictionary());
        }
        // Reached only for a kind outside the cases above.
        return refuse(kindName(value.kind()));
    }

    Error takeError() { return std::move(*error_); }

private:
    Node convertDate(Date date)
    {
        if (!std::isfinite(date.secondsSince1970))
            return refuse("a date that is not a finite time");
        // In XML, 1.7 becomes 1, the second it falls in; binary keeps the fraction.
        double seconds = date.secondsSince1970;
        if (format_ == PropertyListFormat::XML) {
            if (!xmlCanWrite(seconds))
                return refuse("a date outside the years 1 to 9999, which an XML property list cannot write");
            // The text names whole seconds; write the second the instant falls in.
            seconds = std::floor(seconds);
        }
        // If the library rejects the date, the node is null.
        Node node = newDateNode(seconds - kSecondsFrom1970To2001);
        if (!node)
            return refuse("a date the library would not take");
        return node;
    }

    Node convertArray(const Array& array)
    {
        // On a refusal the list and the items already appended to it are freed together.
        Node list(plist_new_array());
        for (std::size_t i = 0; i < array.size(); ++i) {
            path_.pushIndex(i);
            Node item = convert(array[i]);
            if (!item)
                return nullptr;
            // Appending transfers ownership, so the item is released from its Node.
            plist_array_append_item(list.get(), item.release());
            path_.pop();
        }
        return list;
    }

    Node convertDictionary(const Dictionary& dictionary)
    {
        Node dict(plist_new_dict());
        for (const auto& [key, value] : dictionary) {
            // Pushed before the check, so a refusal names the offending key itself.
            path_.pushKey(key);
            if (!checkText(key, "a key"))
                return nullptr;
            Node item = convert(value);
            if (!item)
                return nullptr;
            plist_dict_set_item(dict.get(), key.c_str(), item.release());
            path_.pop();
        }
        return dict;
    }

    // The library takes text as C strings: a NUL would silently cut it short.
    bool checkText(const std::string& text, const std::string& what)
    {
        if (text.find('\0') != std::string::npos) {
            refuse(what + " with a NUL character");
            return false;
        }
        if (!isValidUtf8(text)) {
            refuse(what + " that is not UTF-8");
            return false;
        }
        return true;
    }

    // Answers null so that callers can return it directly.
    std::nullptr_t refuse(const std::string& what)
    {
        error_ = writeError("A property list cannot hold " + what + " (" + path_.describe() + ")");
        return nullptr;
    }

    PropertyListFormat format_;
    KeyPath path_;
    std::optional<Error> error_;
};

// The library's tree of bytes that passed the strict checks, and their format.
struct CheckedTree {
    // Owns the library's whole tree.
    Node root;
    PropertyListFormat format;
};

Result<CheckedTree> parseTree(std::string_view bytes)
{
    if (bytes.empty())
        return readError("The property list is empty");
    // The library takes the length as 32 bits; anything larger would be cut short.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return readError("The property list is larger than 4 GiB");
    const auto length = static_cast<std::uint32_t>(bytes.size());

    plist_t root = nullptr;
    // The "bplist" prefix alone selects binary; any other bytes are read as XML.
    const bool binary = bytes.starts_with("bplist");
    if (binary) {
        // The depth bound applied here keeps the reader's recursion within kMaxPropertyListDepth.
        if (auto problem = binary_property_list::check(bytes, kMaxPropertyListDepth))
            return readError("The binary property list " + *problem);
        plist_from_bin(bytes.data(), length, &root);
        // A null root means the library rejected the bytes despite the checks.
        if (!root)
            return readError("The data is not a valid binary property list");
    } else {
        // XML holds no NUL character, and the library would cut text at one.
        if (std::memchr(bytes.data(), 0, bytes.size()))
            return readError("The XML property list contains a NUL byte");
        if (auto problem = xml_property_list::check(bytes, kMaxPropertyListDepth))
            return readError("The XML property list " + *problem);
        plist_from_xml(bytes.data(), length, &root);
        if (!root)
            return readError("The data is not a valid XML property list");
    }
    // Ownership of the root passes to Node here.
    return CheckedTree{Node(root), binary ? PropertyListFormat::Binary : PropertyListFormat::XML};
}

} // namespace

// Either the whole value comes back, or the first error from the checks or the reader.
Result<Value> parsePropertyList(std::string_view bytes)
{
    Result<CheckedTree> tree = parseTree(bytes);
    if (!tree)
        return tree.error();
    PropertyListReader reader(tree.value().format);
    std::optional<Value> value = reader.read(tree.value().root.get());
    if (!value)
        return reader.takeError();
    return std::move(*value);
}

// A root that is not a dictionary is refused as a whole. Inside one, each entry is kept or left
// out on its own.
Result<PropertyListEntries> parsePropertyListEntries(std::string_view bytes)
{
    Result<CheckedTree> tree = parseTree(bytes);
    if (!tree)
        return tree.error();
    plist_t root = tree.value().root.get();
    if (plist_get_node_type(root) != PLIST_DICT)
        return readError("The property list holds no dictionary at the top level");
    return PropertyListReader(tree.value().format).readEntries(root);
}

// The value is converted in full before anything is serialised, so a refusal writes nothing.
Result<std::string> toPropertyList(const Value& value, PropertyListFormat format)
{
    PropertyListWriter writer(format);
    Node root = writer.convert(value);
    if (!root)
        return writer.takeError();

    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == PropertyListFormat::XML)
        plist_to_xml(root.get(), &bytes, &length);
    else
        plist_to_bin(root.get(), &bytes, &length);
    if (!bytes)
        return writeError("The property list could not be written");
    // Each output buffer is freed by the function that matches the writer that made it.
    const std::unique_ptr<char, void (*)(char*)> owned(bytes, format == PropertyListFormat::XML ? plist_to_xml_free
                                                                                                 : plist_to_bin_free);
    // Copied with its length, because binary output contains NUL bytes.
    return std::string(bytes, length);
}

} // namespace foundation
