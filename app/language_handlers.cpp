/*
 * Loads a language into the main window and its about box. Captions pairs each translatable text
 * with a key and a getter and setter, in the order the language file lists them; ApplyLanguage
 * opens that file once and hands the list and the message texts to the localization readers.
 * ApplyMessageTexts reads only the messages, so reports made before the captions are applied are
 * already in the chosen language. The menu handlers store the chosen name and apply it.
 */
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
#include "localization/captions.h"
#include "platform/ini_file.h"
#include "widgets/filter_combo_box.h"
#include "widgets/ui.h"

// The language handlers: the captions of both windows, in the order a language file is read.
// Reading them is in localization/.

namespace {

using lineshift::localization::Caption;
using lineshift::localization::CaptionOf;

// Each with the text on screen now as its default.
std::vector<Caption> Captions(TFormMain& form) {
    // Raw pointers are captured, so the list is valid only while both windows exist; ApplyLanguage
    // uses it at once.
    lineshift::widgets::FilterComboBox* filter = form.FilterComboBox1;
    // The about box is dereferenced below while the list is built, so it must already exist.
    TAboutBox* about = form.AboutBox.get();
    // Most entries are plain captions; the filter string and the about box's title have their own
    // getter and setter.
    return {
        CaptionOf("MFile->Caption", form.MFile),
        CaptionOf("MExit->Caption", form.MExit),
        CaptionOf("MSettings->Caption", form.MSettings),
        CaptionOf("MLanguage->Caption", form.MLanguage),
        CaptionOf("MLangEnglish->Caption", form.MLangEnglish),
        CaptionOf("MLangRussian->Caption", form.MLangRussian),
        CaptionOf("MReadable->Caption", form.MReadable),
        CaptionOf("MHelp->Caption", form.MHelp),
        CaptionOf("MAbout->Caption", form.MAbout),
        CaptionOf("GroupBoxFolders->Caption", form.GroupBoxFolders),
        CaptionOf("LabelSourceFolder->Caption", form.LabelSourceFolder),
        CaptionOf("LabelResultFolder->Caption", form.LabelResultFolder),
        CaptionOf("ButtonSourceFolder->Caption", form.ButtonSourceFolder),
        CaptionOf("ButtonResultFolder->Caption", form.ButtonResultFolder),
        CaptionOf("GroupBoxImageSourceFiles->Caption", form.GroupBoxSourceFiles),
        {"FilterComboBox1->Filter", [filter] { return filter->Filter(); },
         [filter](const QString& t) { filter->SetFilter(t); }},
        CaptionOf("ButtonAdd->Caption", form.ButtonAdd),
        CaptionOf("ButtonAddAll->Caption", form.ButtonAddAll),
        CaptionOf("GroupBoxGallery->Caption", form.GroupBoxGallery),
        CaptionOf("ButtonRemove->Caption", form.ButtonRemove),
        CaptionOf("ButtonRemoveAll->Caption", form.ButtonRemoveAll),
        CaptionOf("RadioGroupConvertOptions->Caption", form.RadioGroupConvertOptions),
        CaptionOf("RadioGroupConvertOptions->Items->Strings[0]",
                  form.RadioGroupConvertOptionsItems[0]),
        CaptionOf("RadioGroupConvertOptions->Items->Strings[1]",
                  form.RadioGroupConvertOptionsItems[1]),
        CaptionOf("ButtonConvert->Caption", form.ButtonConvert),
        {"AboutBox->Caption", [about] { return lineshift::widgets::PlainWindowTitle(*about); },
         [about](const QString& t) { lineshift::widgets::SetPlainWindowTitle(*about, t); }},
        CaptionOf("AboutBox->LabelAbout->Caption", about->LabelAbout),
        CaptionOf("AboutBox->LabelAuthor->Caption", about->LabelAuthor),
        CaptionOf("AboutBox->LabelSite->Caption", about->LabelSite),
        CaptionOf("AboutBox->OKButton->Caption", about->OKButton),
    };
}

}  // namespace

void TFormMain::ApplyLanguage(const QByteArray& name) {
    // Any name other than these two clears both check marks.
    MLangEnglish->setChecked(name == "English");
    MLangRussian->setChecked(name == "Russian");

    // One file object: the file is read and indexed once for all the keys.
    const lineshift::platform::IniFile language(
        lineshift::app::LanguageFile(m_programFile.toStdString(), name.toStdString()));
    // Captions are read before messages, both from the same file object.
    lineshift::localization::ReadCaptions(language, Captions(*this));
    lineshift::localization::ReadMessageTexts(language, MessageTexts);
}

// Opens its own file object, because it runs apart from ApplyLanguage, from ReadSettings.
void TFormMain::ApplyMessageTexts(const QByteArray& name) {
    lineshift::localization::ReadMessageTexts(
        lineshift::platform::IniFile(
            lineshift::app::LanguageFile(m_programFile.toStdString(), name.toStdString())),
        MessageTexts);
}

void TFormMain::MLangEnglishClick() {
    // The stored name is also what WriteSettings saves.
    LanguageName = "English";
    ApplyLanguage(LanguageName);
}

void TFormMain::MLangRussianClick() {
    LanguageName = "Russian";
    ApplyLanguage(LanguageName);
}
