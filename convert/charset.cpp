// Choosing a page's encoding: a byte-order mark, a label given, the page's own declaration
// (charset_prescan.cpp), a fallback. The labels are in charset_labels.cpp.

#include "convert/charset.h"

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

CharsetChoice DetectCharset(std::string_view head, std::string_view fromLabel,
                            std::string_view fallbackLabel, bool lateMeta) {
    if (head.starts_with("\xEF\xBB\xBF")) return {"utf-8", "bom"};
    if (head.starts_with("\xFE\xFF")) return {"utf-16be", "bom"};
    if (head.starts_with("\xFF\xFE")) return {"utf-16le", "bom"};
    if (std::string name = EncodingForLabel(fromLabel); !name.empty()) return {name, "option"};
    if (std::string name = PrescanForCharset(head); !name.empty()) return {name, "meta"};
    if (lateMeta && head.size() > kPrescanBytes) {
        if (std::string name = PrescanForCharset(head, head.size()); !name.empty()) {
            return {name, "meta"};
        }
    }
    if (std::string name = EncodingForLabel(fallbackLabel); !name.empty()) {
        return {name, "fallback"};
    }
    return {IsValidUtf8Head(head) ? "utf-8" : "windows-1252", "fallback"};
}

}  // namespace lineshift
