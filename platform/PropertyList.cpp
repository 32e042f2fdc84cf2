/*
 * Parses property-list bytes with libplist and copies the node tree into PropertyList values,
 * while a handle frees libplist's tree. convert walks the nodes recursively, and any unknown node
 * type or a tree deeper than maximumDepth fails the whole parse. The lookups on PropertyList then
 * scan a dictionary's entries linearly.
 */
#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/FileMetadata.h"

namespace platform {

namespace {

// Deeper trees than this are refused rather than risking the stack.
constexpr int maximumDepth = 256;

// Frees the libplist root on every return from parsePropertyList.
struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

// Copies a C string that the caller must free, then frees it. Null gives the empty text.
std::string takeText(char* owned) {
  std::string text = owned != nullptr ? std::string(owned) : std::string();
  std::free(owned);
  return text;
}

// Fills `out` from one node, and false makes parsePropertyList drop the whole result. The root is
// depth 0, so a node at depth 257 fails.
bool convert(plist_t node, PropertyList& out, int depth) {
  if (node == nullptr || depth > maximumDepth) {
    return false;
  }
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      out.kind = PropertyList::Kind::boolean;
      out.boolean = value != 0;
      return true;
    }
    case PLIST_UINT: {
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      out.kind = PropertyList::Kind::integer;
      // Values above INT64_MAX wrap to negative, the two's-complement reading: 0xFFFFFFFFFFFFFFFF
      // gives -1.
      out.integer = static_cast<int64_t>(value);
      return true;
    }
    case PLIST_REAL: {
      out.kind = PropertyList::Kind::real;
      plist_get_real_val(node, &out.real);
      return true;
    }
    case PLIST_STRING: {
      char* value = nullptr;
      plist_get_string_val(node, &value);
      out.kind = PropertyList::Kind::text;
      out.text = takeText(value);
      return true;
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      out.kind = PropertyList::Kind::data;
      // Data may hold zero bytes, so the length is used rather than a terminator.
      out.text = bytes != nullptr ? std::string(bytes, static_cast<size_t>(length)) : std::string();
      return true;
    }
    case PLIST_DATE: {
      int32_t seconds = 0;
      int32_t microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      out.kind = PropertyList::Kind::date;
      // Whole seconds and microseconds become one double: 10 s and 500000 µs give 10.5.
      out.real = static_cast<double>(seconds) + static_cast<double>(microseconds) / 1e6;
      return true;
    }
    case PLIST_UID: {
      uint64_t value = 0;
      plist_get_uid_val(node, &value);
      out.kind = PropertyList::Kind::uid;
      out.integer = static_cast<int64_t>(value);
      return true;
    }
    case PLIST_ARRAY: {
      out.kind = PropertyList::Kind::array;
      const uint32_t count = plist_array_get_size(node);
      // Sizing the vector first lets each element be converted in place, and an early false leaves
      // the rest default.
      out.array.resize(count);
      for (uint32_t index = 0; index < count; ++index) {
        if (!convert(plist_array_get_item(node, index), out.array[index], depth + 1)) {
          return false;
        }
      }
      return true;
    }
    case PLIST_DICT: {
      out.kind = PropertyList::Kind::dictionary;
      plist_dict_iter iterator = nullptr;
      plist_dict_new_iter(node, &iterator);
      if (iterator == nullptr) {
        return false;
      }
      bool ok = true;
      while (ok) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        // A null key or value ends the walk, and the key is freed in case only the value was
        // missing.
        if (key == nullptr || value == nullptr) {
          std::free(key);
          break;
        }
        out.dictionary.emplace_back(takeText(key), PropertyList());
        ok = convert(value, out.dictionary.back().second, depth + 1);
      }
      std::free(iterator);
      return ok;
    }
    default:
      return false;
  }
}

}  // namespace

// Linear scan that returns the first entry whose key matches.
const PropertyList* PropertyList::find(std::string_view key) const {
  if (kind != Kind::dictionary) {
    return nullptr;
  }
  for (const auto& [entryKey, value] : dictionary) {
    if (entryKey == key) {
      return &value;
    }
  }
  return nullptr;
}

std::optional<std::string> PropertyList::textValue(std::string_view key) const {
  const PropertyList* value = find(key);
  if (value == nullptr || value->kind != Kind::text) {
    return std::nullopt;
  }
  return value->text;
}

// A single non-text item makes the whole list absent rather than being skipped.
std::optional<std::vector<std::string>> PropertyList::textListValue(std::string_view key) const {
  const PropertyList* value = find(key);
  if (value == nullptr || value->kind != Kind::array) {
    return std::nullopt;
  }
  std::vector<std::string> texts;
  for (const PropertyList& item : value->array) {
    if (item.kind != Kind::text) {
      return std::nullopt;
    }
    texts.push_back(item.text);
  }
  return texts;
}

std::optional<PropertyList> parsePropertyList(std::string_view bytes) {
  // Empty input is refused, and so is input longer than 2^32−1 bytes, because plist_from_memory
  // takes a 32-bit length.
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) {
    return std::nullopt;
  }
  // The parser reads a zero-terminated copy, whatever the input ends with.
  const std::string copy(bytes);
  plist_t root = nullptr;
  // The result code is not checked: a null root is the failure that counts.
  plist_from_memory(copy.c_str(), static_cast<uint32_t>(copy.size()), &root);
  PlistHandle handle(root);
  if (root == nullptr) {
    return std::nullopt;
  }
  PropertyList result;
  if (!convert(root, result, 0)) {
    return std::nullopt;
  }
  return result;
}

std::optional<PropertyList> readPropertyListFile(const std::string& path) {
  const auto contents = readRegularFile(path);
  if (!contents) {
    return std::nullopt;
  }
  return parsePropertyList(*contents);
}

}  // namespace platform
