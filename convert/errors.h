#pragma once

#include <stdexcept>
#include <string>

namespace lineshift {

// An error that ends a conversion run. Its message is the text the user is shown.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Message texts, byte for byte as the user sees them.
inline constexpr const char* kMsgCannotOpen = "不能打开文件 ";
inline constexpr const char* kMsgCannotCreate = "不能创建文件 ";
inline constexpr const char* kMsgStreamWrite = "数据流写入错误";
inline constexpr const char* kMsgOverwriteSource = "不能覆盖源文件 ";

}  // namespace lineshift
