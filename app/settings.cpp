#include "app/form_main.h"
#include "app/locations.h"
#include "platform/ini_file.h"
#include "widgets/folder_edit.h"

namespace {

constexpr const char* kOptions = "Options";
constexpr const char* kConfiguration = "Configuration";
constexpr const char* kLanguage = "Language";
constexpr const char* kReadable = "Readable";
constexpr const char* kOn = "1";
constexpr const char* kOff = "0";
constexpr const char* kSourceFolder = "Source Folder";
constexpr const char* kResultFolder = "Result Folder";

}  // namespace

QByteArray TFormMain::SettingsPath() const {
    return QByteArray::fromStdString(lineshift::app::SettingsFile(m_programFile.toStdString()));
}

// Read in FormCreate. Setting the source folder text fires its change event. The values stay
// the bytes the file holds.
void TFormMain::ReadSettings() {
    const lineshift::platform::IniFile settings(SettingsPath().toStdString());
    LanguageName = QByteArray::fromStdString(settings.ReadString(kOptions, kLanguage, "English"));
    // A file without the key, as every file written before the choice existed, means off.
    const std::string readable = settings.ReadString(kOptions, kReadable, "");
    m_readableStored = !readable.empty();
    MReadable->setChecked(readable == kOn);
    // A folder that cannot be entered is reported while the folders are read, before the
    // captions are applied: its message is already in the chosen language.
    ApplyMessageTexts(LanguageName);
    EditSourceFolder->SetBytes(
        QByteArray::fromStdString(settings.ReadString(kConfiguration, kSourceFolder, "")));
    EditResultFolder->SetBytes(
        QByteArray::fromStdString(settings.ReadString(kConfiguration, kResultFolder, "")));
}

// Written in FormDestroy, in the order of reading; a failed write skips the rest. The
// readable choice is kept beside the language.
void TFormMain::WriteSettings() {
    lineshift::platform::IniFile settings(SettingsPath().toStdString());
    settings.WriteString(kOptions, kLanguage, LanguageName.toStdString());
    // Off is written only over a stored choice: a file that never held one stays as it was.
    if (MReadable->isChecked() || m_readableStored) {
        settings.WriteString(kOptions, kReadable, MReadable->isChecked() ? kOn : kOff);
    }
    settings.WriteString(kConfiguration, kSourceFolder, EditSourceFolder->Bytes().toStdString());
    settings.WriteString(kConfiguration, kResultFolder, EditResultFolder->Bytes().toStdString());
}
