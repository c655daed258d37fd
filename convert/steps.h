#pragma once

#include <optional>
#include <string_view>

#include "convert/direction.h"
#include "convert/stream.h"

namespace lineshift {

// The optional steps that a conversion can be asked for (OptionalSteps), each taken by the
// conversions of one direction only. Every front end turns them on and checks them here, so
// that they agree on what "readable" means and on which steps go with which direction.
enum class Step { DecodeEntities, DropScripts, Escape, Layout, ToUtf8, MainContent };

// The step's name, as the command line spells its option: "decode-entities", "to-utf8"...
std::string_view StepName(Step step);

// The direction whose conversions take `step`: HtmlToText, but TextToHtml for Escape.
Direction StepDirection(Step step);

// Turns `step` on in `steps`.
void TurnOn(Step step, OptionalSteps& steps);

// Turns on the steps that give the text a text browser shows for a page, in UTF-8: layout,
// to-utf8, decode-entities and drop-scripts together.
void TurnOnReadable(OptionalSteps& steps);

// Turns on the readable steps and the main content: the page's article alone.
void TurnOnMain(OptionalSteps& steps);

// The first step turned on in `steps`, in the order of Step, that conversions in `direction`
// do not take; nothing when each of them fits.
std::optional<Step> StepOutside(const OptionalSteps& steps, Direction direction);

// True when `steps` name a charset label (fromCharset, or a fallbackCharset other than
// "auto") but do not decode to UTF-8: the labels only choose what the page is decoded from,
// so they would be ignored.
bool LabelsWithoutDecoding(const OptionalSteps& steps);

}  // namespace lineshift
