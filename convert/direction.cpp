#include "convert/direction.h"

namespace lineshift {

std::string BaseName(std::string_view entry) {
    size_t dot = entry.find('.');
    return dot == std::string_view::npos ? std::string() : std::string(entry.substr(0, dot));
}

std::string_view TargetExtension(Direction direction) {
    return direction == Direction::HtmlToText ? ".txt" : ".html";
}

std::string TargetName(std::string_view entry, Direction direction) {
    return BaseName(entry) + std::string(TargetExtension(direction));
}

}  // namespace lineshift
