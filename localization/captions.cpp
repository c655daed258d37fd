/*
 * Binds on-screen captions of Qt menus, actions, group boxes, labels and buttons to keys of a
 * language file and replaces them from it. Each CaptionOf pairs a key with two lambdas that read
 * and write that widget's text. ReadCaptions then looks each key up in the "Interface" section
 * with the current text as the default, so a key the file lacks leaves its widget as it is.
 * Message texts go through the same lookup, one key per Messages::Id.
 */
#include "localization/captions.h"

#include <string>

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

#include "localization/messages.h"
#include "localization/shown_text.h"
#include "platform/ini_file.h"

namespace lineshift::localization {
namespace {

constexpr const char* kSection = "Interface";

}  // namespace

// The lambdas hold the raw pointer, so a Caption must not be used after its widget is destroyed.
Caption CaptionOf(const char* key, QMenu* menu) {
    return {key, [menu] { return menu->title(); }, [menu](const QString& t) { menu->setTitle(t); }};
}

Caption CaptionOf(const char* key, QAction* action) {
    return {key, [action] { return action->text(); },
            [action](const QString& t) { action->setText(t); }};
}

Caption CaptionOf(const char* key, QGroupBox* box) {
    return {key, [box] { return box->title(); }, [box](const QString& t) { box->setTitle(t); }};
}

Caption CaptionOf(const char* key, QLabel* label) {
    return {key, [label] { return label->text(); },
            [label](const QString& t) { label->setText(t); }};
}

Caption CaptionOf(const char* key, QAbstractButton* button) {
    return {key, [button] { return button->text(); },
            [button](const QString& t) { button->setText(t); }};
}

void ReadCaptions(const platform::IniFile& language, const std::vector<Caption>& captions) {
    for (const Caption& caption : captions) {
        // The text on screen goes in as the default after TextBytes turns it into bytes; whatever
        // comes back passes through ShownText before it is set.
        const std::string value =
            language.ReadString(kSection, caption.key, TextBytes(caption.get()).toStdString());
        caption.set(ShownText(value));
    }
}

void ReadMessageTexts(const platform::IniFile& language, Messages& messages) {
    for (int i = 0; i < Messages::Count; ++i) {
        const auto id = static_cast<Messages::Id>(i);
        const std::string value = language.ReadString(kSection, Messages::Key(id),
                                                      TextBytes(messages.Text(id)).toStdString());
        messages.SetText(id, ShownText(value));
    }
}

}  // namespace lineshift::localization
