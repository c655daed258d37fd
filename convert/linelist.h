#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lineshift {

// An ordered list of byte lines. Lines are never decoded or re-encoded.
using LineList = std::vector<std::string>;

// Splits `bytes` into `lines`: a line ends at CR LF, a lone CR or a lone LF; a break at the
// very end makes no extra line; LF CR is two breaks; the first NUL ends the text.
void SplitLines(std::string&& bytes, LineList& lines);

// Every line followed by CR LF, the last one included.
std::string JoinLines(const LineList& lines);

// Loads `lines` from the file at `path`. Throws ConvertError "不能打开文件 <path>".
void LoadLines(const std::string& path, LineList& lines);

// Saves `lines` to `path`, replacing it only once every byte is written. Throws ConvertError
// "不能创建文件 <path>" or "数据流写入错误"; an earlier file at `path` is then left untouched.
void SaveLines(const LineList& lines, const std::string& path);

}  // namespace lineshift
