#pragma once

#include <cstddef>
#include <string_view>

namespace lineshift {

// One of HTML5's named character references: the name after "&" (with its ";" where the
// name has one) and the UTF-8 bytes it stands for.
struct NamedReference {
    std::string_view name;
    std::string_view utf8;
};

// Every named reference, sorted by the bytes of the name (generated, convert/entity_table.cpp).
extern const NamedReference kNamedReferences[];
extern const size_t kNamedReferenceCount;
// The longest name, and the longest name allowed without its ";".
extern const size_t kLongestNamedReference;
extern const size_t kLongestLegacyReference;

// The reference named `name` exactly (with its ";" where it has one), or null; found through
// a hash of the name (convert/entities.cpp).
const NamedReference* FindNamedReference(std::string_view name);

}  // namespace lineshift
