/*
 * Builds the message a ConvertError carries: the window's text for its kind with the file's path
 * appended, while the kind, path and error number are stored alongside for other front ends.
 */
#include "convert/errors.h"

namespace lineshift {
namespace {

std::string WindowMessage(ConvertError::Kind kind, const std::string& path) {
    switch (kind) {
        case ConvertError::Kind::CannotOpen:
            return kMsgCannotOpen + path;
        case ConvertError::Kind::CannotCreate:
            return kMsgCannotCreate + path;
        case ConvertError::Kind::StreamWrite:
            // The write-error message names no file, so the path is left out.
            return kMsgStreamWrite;
        case ConvertError::Kind::OverwriteSource:
            return kMsgOverwriteSource + path;
        case ConvertError::Kind::Other:
            break;
    }
    // Kind::Other reaches here, and its message is the path alone.
    return path;
}

}  // namespace

ConvertError::ConvertError(Kind kind, const std::string& path, int errorNumber)
    : std::runtime_error(WindowMessage(kind, path)),
      m_kind(kind),
      m_path(path),
      m_errorNumber(errorNumber) {}

}  // namespace lineshift
