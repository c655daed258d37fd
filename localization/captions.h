#pragma once

#include <functional>
#include <vector>

#include <QString>

class QAbstractButton;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;

namespace lineshift::platform {
class IniFile;
}

namespace lineshift::localization {

class Messages;

// One caption a language file can replace: its key in the "Interface" section ("ButtonAdd->
// Caption"), and how to read and set the text on screen.
struct Caption {
    const char* key;
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

// The caption of a menu's title, an action's text, a group box's title, a label's or a
// button's text.
Caption CaptionOf(const char* key, QMenu* menu);
Caption CaptionOf(const char* key, QAction* action);
Caption CaptionOf(const char* key, QGroupBox* box);
Caption CaptionOf(const char* key, QLabel* label);
Caption CaptionOf(const char* key, QAbstractButton* button);

// Sets each caption, in order, to its key's value in `language`; a key the file lacks keeps
// the text on screen now.
void ReadCaptions(const platform::IniFile& language, const std::vector<Caption>& captions);

// The message boxes' texts follow the captions' rule: a key the file lacks keeps the text.
void ReadMessageTexts(const platform::IniFile& language, Messages& messages);

}  // namespace lineshift::localization
