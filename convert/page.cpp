#include "convert/page.h"

namespace lineshift {
void ConvertTextToHtml(const LineList& SourceLines, std::string_view baseName,
                       std::string_view caption, LineList& PageLines, std::string_view charset) {
    const std::string_view keywords[] = {
        caption, ", text converter, html to text converter, text to html converter, ",
        "convert html, convert tex, "};
    size_t sourceBytes = 0;
    for (size_t i = 0; i < SourceLines.size(); ++i) sourceBytes += SourceLines[i].size() + 4;
    PageLines.clear();
    PageLines.reserve(SourceLines.size() + 21, sourceBytes + 1024 + 4 * caption.size());
    PageLines.push_back("<HTML>");
    PageLines.push_back("<HEAD>");
    PageLines.Append(
        {"<meta http-equiv='Content-Type' content='text/html; charset=", charset, "'>"});
    PageLines.Append({"<TITLE>", baseName, "</TITLE>"});
    PageLines.Append(
        {"<META name=\"keywords\" content=\"", keywords[0], keywords[1], keywords[2], "\">"});
    PageLines.Append({"<META name=\"description\" content=\"Converted with ", caption, "\">"});
    PageLines.push_back("<META HTTP-EQUIV='pragma' CONTENT='no-cache'>");
    PageLines.push_back("<META HTTP-EQUIV='cache-control' CONTENT='no-cache'>");
    PageLines.push_back("<META HTTP-EQUIV='expires' CONTENT='0'>");
    PageLines.push_back("<META NAME='robots' CONTENT='ALL,INDEX,FOLLOW'>");
    PageLines.push_back("<META NAME='resource-type' CONTENT='document'>");
    PageLines.push_back("<META NAME='revisit-after' CONTENT='7 days'>");
    PageLines.Append({"<META name=\"generator\" content=\"", caption, "\">"});
    PageLines.push_back("</HEAD>");
    PageLines.push_back(
        "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#0000FF\" VLINK=\"#800080\">");
    PageLines.push_back({});
    PageLines.Append({"<h2 align=center>", baseName, "</h2>"});
    PageLines.push_back({});
    for (size_t i = 0; i < SourceLines.size(); ++i) PageLines.Append({"<br>", SourceLines[i]});
    PageLines.push_back({});
    PageLines.push_back("</BODY>");
    PageLines.push_back("</HTML>");
}

}  // namespace lineshift
