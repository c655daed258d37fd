#include "app/locations.h"

#include <filesystem>
#include <vector>

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "platform/folders.h"
#include "platform/tree.h"

// The data folder of the installation prefix, relative to the folder the program is
// installed in (set by the build from the install layout).
#ifndef LINESHIFT_DATA_FROM_BIN
#define LINESHIFT_DATA_FROM_BIN "../share"
#endif

namespace lineshift::app {
namespace {

constexpr const char* kProductFolder = "lineshift";
constexpr const char* kLanguageFolder = "language/";

// The folder part of `file` with its closing "/", ready for a name to be appended; empty for
// a bare name.
std::string FolderPrefix(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// The program file's path with its extension replaced by ".ini".
std::string SettingsBeside(const std::string& programFile) {
    const std::size_t slash = programFile.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string path = programFile;
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > nameStart) path.resize(dot);
    return path + ".ini";
}

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The folders that may hold "lineshift/...", the user's own first.
std::vector<std::string> DataFolders(const std::string& programFolder) {
    const QStringList standard =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    std::vector<std::string> folders;
    folders.reserve(standard.size() + 1);
    for (const QString& folder : standard) folders.push_back(Bytes(folder) + '/');
    const std::string prefixData = programFolder + LINESHIFT_DATA_FROM_BIN + '/';
    folders.insert(folders.empty() ? folders.end() : folders.begin() + 1, prefixData);
    return folders;
}

}  // namespace

bool RunsPortable(const std::string& programFile) {
    return platform::IsFolder(FolderPrefix(programFile) + "language") ||
           platform::EntryError(SettingsBeside(programFile)) == 0;
}

std::string SettingsFile(const std::string& programFile) {
    if (RunsPortable(programFile)) return SettingsBeside(programFile);
    const std::string folder =
        Bytes(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) + '/' +
        kProductFolder;
    platform::MakeFolderPath(folder);  // one that cannot be made shows as a failed write later
    return folder + "/lineshift.ini";
}

std::string LanguageFile(const std::string& programFile, const std::string& name) {
    const std::string file = kLanguageFolder + name + ".ini";
    if (RunsPortable(programFile)) return FolderPrefix(programFile) + file;
    const std::vector<std::string> folders = DataFolders(FolderPrefix(programFile));
    for (const std::string& folder : folders) {
        std::string path = folder + kProductFolder;
        path += '/';
        path += file;
        if (platform::EntryError(path) == 0) return path;
    }
    return folders.front() + kProductFolder + '/' + file;
}

std::string ReadmeFile(const std::string& programFile) {
    const std::string folder = FolderPrefix(programFile);
    if (RunsPortable(programFile)) return folder + "README.md";
    const std::filesystem::path installed =
        std::filesystem::path(folder + LINESHIFT_DATA_FROM_BIN) / "doc" / kProductFolder /
        "README.md";
    return installed.lexically_normal().string();
}

}  // namespace lineshift::app
