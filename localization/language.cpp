/*
 * Switches the main form and the about box to the language named by a menu choice. ApplyLanguage
 * opens that language's file once, builds a list of keyed captions over the form's and the about
 * box's widgets, and sets each one from the "Interface" section, using the text on screen as the
 * default. It then hands the same file object to ApplyMessageTexts, which does the same for every
 * message text. Because the defaults come from the screen, a key one file lacks keeps whatever
 * text the previous language left there.
 */
#include <functional>
#include <vector>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "about/about_box.h"
#include "app/form_main.h"
#include "app/locations.h"
#include "app/program.h"
#include "platform/ini_file.h"
#include "widgets/filter_combo_box.h"
#include "widgets/names.h"
#include "widgets/ui.h"

namespace {

// One caption a language file can replace: its key, and how to read and set the text.
struct Caption {
    // The key under the "Interface" section of the language file.
    const char* key;
    // Read before the lookup; its result is the default the file's value replaces.
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

Caption Of(const char* key, QMenu* menu) {
    return {key, [menu] { return menu->title(); }, [menu](const QString& t) { menu->setTitle(t); }};
}
Caption Of(const char* key, QAction* action) {
    return {key, [action] { return action->text(); },
            [action](const QString& t) { action->setText(t); }};
}
Caption Of(const char* key, QGroupBox* box) {
    return {key, [box] { return box->title(); }, [box](const QString& t) { box->setTitle(t); }};
}
// Any type with text() and setText() fits here. A pointer of exactly QMenu*, QAction* or
// QGroupBox* takes the overloads above, but a pointer to a class derived from one of them matches
// this template better, which then calls text() and setText().
template <typename T>  // labels and buttons
Caption Of(const char* key, T* control) {
    return {key, [control] { return control->text(); },
            [control](const QString& t) { control->setText(t); }};
}

}  // namespace

void TFormMain::ApplyLanguage(const QByteArray& name) {
    // Both check marks follow the name, so any name other than these two leaves both items
    // unchecked.
    MLangEnglish->setChecked(name == "English");
    MLangRussian->setChecked(name == "Russian");

    // One file object: the file is read and indexed once for all the keys below.
    const lineshift::platform::IniFile language(
        lineshift::app::LanguageFile(m_programFile.toStdString(), name.toStdString()));
    // The about box must exist here: its labels are read while the list is built, and the lambdas
    // keep this pointer.
    TAboutBox* about = AboutBox.get();
    // Read in this order, each with the text on screen now as its default.
    const std::vector<Caption> captions{
        Of("MFile->Caption", MFile),
        Of("MExit->Caption", MExit),
        Of("MSettings->Caption", MSettings),
        Of("MLanguage->Caption", MLanguage),
        Of("MLangEnglish->Caption", MLangEnglish),
        Of("MLangRussian->Caption", MLangRussian),
        Of("MHelp->Caption", MHelp),
        Of("MAbout->Caption", MAbout),
        Of("GroupBoxFolders->Caption", GroupBoxFolders),
        Of("LabelSourceFolder->Caption", LabelSourceFolder),
        Of("LabelResultFolder->Caption", LabelResultFolder),
        Of("ButtonSourceFolder->Caption", ButtonSourceFolder),
        Of("ButtonResultFolder->Caption", ButtonResultFolder),
        Of("GroupBoxImageSourceFiles->Caption", GroupBoxSourceFiles),
        {"FilterComboBox1->Filter", [this] { return FilterComboBox1->Filter(); },
         [this](const QString& t) { FilterComboBox1->SetFilter(t); }},
        Of("ButtonAdd->Caption", ButtonAdd),
        Of("ButtonAddAll->Caption", ButtonAddAll),
        Of("GroupBoxGallery->Caption", GroupBoxGallery),
        Of("ButtonRemove->Caption", ButtonRemove),
        Of("ButtonRemoveAll->Caption", ButtonRemoveAll),
        Of("RadioGroupConvertOptions->Caption", RadioGroupConvertOptions),
        Of("RadioGroupConvertOptions->Items->Strings[0]", RadioGroupConvertOptionsItems[0]),
        Of("RadioGroupConvertOptions->Items->Strings[1]", RadioGroupConvertOptionsItems[1]),
        Of("ButtonConvert->Caption", ButtonConvert),
        {"AboutBox->Caption", [about] { return lineshift::widgets::PlainWindowTitle(*about); },
         [about](const QString& t) { lineshift::widgets::SetPlainWindowTitle(*about, t); }},
        Of("AboutBox->LabelAbout->Caption", about->LabelAbout),
        Of("AboutBox->LabelAuthor->Caption", about->LabelAuthor),
        Of("AboutBox->LabelSite->Caption", about->LabelSite),
        Of("AboutBox->OKButton->Caption", about->OKButton),
    };
    using lineshift::widgets::ShownText;
    using lineshift::widgets::TextBytes;
    // Each key is read with the default taken from the screen at that moment, so the order of the
    // list matters only if two captions share a widget.
    for (const Caption& caption : captions) {
        const std::string value =
            language.ReadString("Interface", caption.key, TextBytes(caption.get()).toStdString());
        caption.set(ShownText(value));
    }
    // Reuses the open file, so the message keys are not read from a second parse.
    ApplyMessageTexts(language);
}

// The message boxes' texts follow the captions' rule: a key the file lacks keeps the text.
void TFormMain::ApplyMessageTexts(const lineshift::platform::IniFile& language) {
    using lineshift::widgets::Messages;
    using lineshift::widgets::ShownText;
    using lineshift::widgets::TextBytes;
    for (int i = 0; i < Messages::Count; ++i) {
        const auto id = static_cast<Messages::Id>(i);
        const std::string value = language.ReadString(
            "Interface", Messages::Key(id), TextBytes(MessageTexts.Text(id)).toStdString());
        MessageTexts.SetText(id, ShownText(value));
    }
}

// For callers that need only the message texts: opens the language file itself, then reads every
// message key from it.
void TFormMain::ApplyMessageTexts(const QByteArray& name) {
    ApplyMessageTexts(lineshift::platform::IniFile(
        lineshift::app::LanguageFile(m_programFile.toStdString(), name.toStdString())));
}

void TFormMain::MLangEnglishClick() {
    // LanguageName is set before the call so that it holds the name the screen now shows.
    LanguageName = "English";
    ApplyLanguage(LanguageName);
}

void TFormMain::MLangRussianClick() {
    LanguageName = "Russian";
    ApplyLanguage(LanguageName);
}
