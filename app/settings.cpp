#include "app/form_main.h"
#include "app/locations.h"
#include "platform/edit.h"
#include "platform/ini_file.h"

namespace {

constexpr const char* kOptions = "Options";
constexpr const char* kConfiguration = "Configuration";
constexpr const char* kLanguage = "Language";
constexpr const char* kSourceFolder = "Source Folder";
constexpr const char* kResultFolder = "Result Folder";

std::string Bytes(const QString& text) {
    return text.toStdString();
}
QString Text(const std::string& bytes) {
    return QString::fromStdString(bytes);
}

}  // namespace

QString TFormMain::SettingsPath() const {
    return Text(lineshift::app::SettingsFile(Bytes(m_programFile)));
}

// Read in FormCreate. Setting the source folder text fires its change event.
void TFormMain::ReadSettings() {
    const lineshift::platform::IniFile settings(SettingsPath().toStdString());
    LanguageName = Text(settings.ReadString(kOptions, kLanguage, "English"));
    EditSourceFolder->SetText(Text(settings.ReadString(kConfiguration, kSourceFolder, "")));
    EditResultFolder->SetText(Text(settings.ReadString(kConfiguration, kResultFolder, "")));
}

// Written in FormDestroy, in the order of reading; a failed write skips the rest.
void TFormMain::WriteSettings() {
    lineshift::platform::IniFile settings(SettingsPath().toStdString());
    settings.WriteString(kOptions, kLanguage, Bytes(LanguageName));
    settings.WriteString(kConfiguration, kSourceFolder, Bytes(EditSourceFolder->text()));
    settings.WriteString(kConfiguration, kResultFolder, Bytes(EditResultFolder->text()));
}
