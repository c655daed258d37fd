#include "convert/page.h"

#include <string>

namespace lineshift {
namespace {

std::string Join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out += p;
    return out;
}

}  // namespace

void ConvertTextToHtml(const LineList& SourceLines, std::string_view baseName,
                       std::string_view caption, LineList& PageLines, std::string_view charset) {
    const std::string keywords =
        Join({caption, ", text converter, html to text converter, text to html converter, ",
              "convert html, convert tex, "});
    PageLines.clear();
    PageLines.reserve(SourceLines.size() + 21);
    PageLines.emplace_back("<HTML>");
    PageLines.emplace_back("<HEAD>");
    PageLines.push_back(
        Join({"<meta http-equiv='Content-Type' content='text/html; charset=", charset, "'>"}));
    PageLines.push_back(Join({"<TITLE>", baseName, "</TITLE>"}));
    PageLines.push_back(Join({"<META name=\"keywords\" content=\"", keywords, "\">"}));
    PageLines.push_back(
        Join({"<META name=\"description\" content=\"Converted with ", caption, "\">"}));
    PageLines.emplace_back("<META HTTP-EQUIV='pragma' CONTENT='no-cache'>");
    PageLines.emplace_back("<META HTTP-EQUIV='cache-control' CONTENT='no-cache'>");
    PageLines.emplace_back("<META HTTP-EQUIV='expires' CONTENT='0'>");
    PageLines.emplace_back("<META NAME='robots' CONTENT='ALL,INDEX,FOLLOW'>");
    PageLines.emplace_back("<META NAME='resource-type' CONTENT='document'>");
    PageLines.emplace_back("<META NAME='revisit-after' CONTENT='7 days'>");
    PageLines.push_back(Join({"<META name=\"generator\" content=\"", caption, "\">"}));
    PageLines.emplace_back("</HEAD>");
    PageLines.emplace_back(
        "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#0000FF\" VLINK=\"#800080\">");
    PageLines.emplace_back();
    PageLines.push_back(Join({"<h2 align=center>", baseName, "</h2>"}));
    PageLines.emplace_back();
    for (const std::string& line : SourceLines) PageLines.push_back(Join({"<br>", line}));
    PageLines.emplace_back();
    PageLines.emplace_back("</BODY>");
    PageLines.emplace_back("</HTML>");
}

}  // namespace lineshift
