#include "about/about_box.h"
#include "app/form_main.h"
#include "widgets/desktop.h"

// The language is applied each time, so captions changed since the last showing are current.
void TFormMain::MAboutClick() {
    ApplyLanguage(LanguageName);
    m_desktop.ShowModal(*AboutBox);
}
