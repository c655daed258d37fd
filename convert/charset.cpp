// Choosing a page's encoding: a byte-order mark, a label given, the page's own declaration
// (charset_prescan.cpp), a fallback. The labels are in charset_labels.cpp.

#include "convert/charset.h"

#include <algorithm>

#include "text/utf8.h"

namespace lineshift {

size_t ByteOrderMarkLength(std::string_view head) {
    if (head.starts_with("\xEF\xBB\xBF")) return 3;
    if (head.starts_with("\xFE\xFF") || head.starts_with("\xFF\xFE")) return 2;
    return 0;
}

bool IsValidUtf8Head(std::string_view bytes) {
    // A sequence cut by the end of the head counts as valid.
    const Utf8Prefix prefix = ValidUtf8Prefix(bytes);
    return prefix.valid + prefix.cut == bytes.size();
}

namespace {

// A page saved as UTF-8 that still declares the encoding it was served in: its bytes are valid
// UTF-8 beyond plain ASCII, which text in any other encoding almost never is.
bool SavedAsUtf8(std::string_view head, const std::string& declared) {
    if (declared == "utf-8") return false;
    const bool beyondAscii = std::any_of(
        head.begin(), head.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return beyondAscii && IsValidUtf8Head(head);
}

}  // namespace

CharsetChoice DetectCharset(std::string_view head, std::string_view fromLabel,
                            std::string_view fallbackLabel, bool mainContent) {
    if (head.starts_with("\xEF\xBB\xBF")) return {"utf-8", "bom"};
    if (head.starts_with("\xFE\xFF")) return {"utf-16be", "bom"};
    if (head.starts_with("\xFF\xFE")) return {"utf-16le", "bom"};
    if (std::string name = EncodingForLabel(fromLabel); !name.empty()) return {name, "option"};
    std::string declared = PrescanForCharset(head);
    if (declared.empty() && mainContent && head.size() > kPrescanBytes) {
        declared = PrescanForCharset(head, head.size());
    }
    if (!declared.empty()) {
        if (mainContent && SavedAsUtf8(head, declared)) return {"utf-8", "content"};
        return {declared, "meta"};
    }
    if (std::string name = EncodingForLabel(fallbackLabel); !name.empty()) {
        return {name, "fallback"};
    }
    return {IsValidUtf8Head(head) ? "utf-8" : "windows-1252", "fallback"};
}

}  // namespace lineshift
