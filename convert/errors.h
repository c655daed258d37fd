#pragma once

#include <stdexcept>
#include <string>

namespace lineshift {

// Message texts, byte for byte as the window shows them.
inline constexpr const char* kMsgCannotOpen = "不能打开文件 ";
inline constexpr const char* kMsgCannotCreate = "不能创建文件 ";
inline constexpr const char* kMsgStreamWrite = "数据流写入错误";
inline constexpr const char* kMsgOverwriteSource = "不能覆盖源文件 ";

// An error that ends a conversion run. Its message is the text the window shows; the kind,
// the file and the system's error number let other front ends word it their own way.
class ConvertError : public std::runtime_error {
public:
    enum class Kind { Other, CannotOpen, CannotCreate, StreamWrite, OverwriteSource };

    using std::runtime_error::runtime_error;
    // The window's message for `kind` and `path`; `errorNumber` is 0 when the system gave
    // none.
    ConvertError(Kind kind, const std::string& path, int errorNumber);

    Kind ErrorKind() const { return m_kind; }
    const std::string& Path() const { return m_path; }
    int ErrorNumber() const { return m_errorNumber; }

private:
    Kind m_kind = Kind::Other;
    std::string m_path;
    int m_errorNumber = 0;
};

}  // namespace lineshift
