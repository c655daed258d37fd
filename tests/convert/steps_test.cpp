/*
 * Tests the table of optional conversion steps. Each Step sets one flag of OptionalSteps and has
 * its own name and direction. TurnOnReadable only adds steps and sets the charset defaults.
 * StepOutside picks out a turned-on step that belongs to the other direction.
 * LabelsWithoutDecoding reports charset labels that are given while to-utf8 is off. Names renders
 * the flags so that each test compares the whole set of flags in one string.
 */
#include "convert/steps.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace lineshift {
namespace {

// The steps turned on in `steps`, by the names of their options: "layout to-utf8".
std::string Names(const OptionalSteps& steps) {
    // The array order fixes the output order, so decoding plus layout always reads
    // "decode-entities layout", whatever order they were turned on in.
    const std::pair<bool, const char*> flags[] = {
        {steps.decodeEntities, "decode-entities"},
        {steps.dropScripts, "drop-scripts"},
        {steps.escape, "escape"},
        {steps.layout, "layout"},
        {steps.toUtf8, "to-utf8"},
    };
    std::string names;
    for (const auto& [on, name] : flags) {
        // A space goes only between names, so no steps give "" and one step gives its bare name.
        if (on) names += (names.empty() ? "" : " ") + std::string(name);
    }
    return names;
}

TEST(Steps, EachStepTurnsOnItsOwnFlag) {
    struct Case {
        Step step;
        // A pointer to member lets one loop check each step against its own flag.
        bool OptionalSteps::*flag;
        const char* name;
        Direction direction;
    };
    const Case cases[] = {
        {Step::DecodeEntities, &OptionalSteps::decodeEntities, "decode-entities",
         Direction::HtmlToText},
        {Step::DropScripts, &OptionalSteps::dropScripts, "drop-scripts", Direction::HtmlToText},
        {Step::Escape, &OptionalSteps::escape, "escape", Direction::TextToHtml},
        {Step::Layout, &OptionalSteps::layout, "layout", Direction::HtmlToText},
        {Step::ToUtf8, &OptionalSteps::toUtf8, "to-utf8", Direction::HtmlToText},
    };
    for (const Case& c : cases) {
        OptionalSteps steps;
        TurnOn(c.step, steps);
        EXPECT_TRUE(steps.*c.flag) << c.name;
        // Matching the single name also proves that TurnOn set no other flag.
        EXPECT_EQ(Names(steps), c.name);
        EXPECT_EQ(StepName(c.step), c.name);
        EXPECT_EQ(StepDirection(c.step), c.direction) << c.name;
    }
}

TEST(Steps, ReadableIsLayoutToUtf8DecodeEntitiesAndDropScripts) {
    OptionalSteps steps;
    TurnOnReadable(steps);
    EXPECT_EQ(Names(steps), "decode-entities drop-scripts layout to-utf8");
    EXPECT_EQ(steps.fromCharset, "");
    EXPECT_EQ(steps.fallbackCharset, "auto");
    // It only turns steps on: a step turned on before stays on.
    OptionalSteps escaped;
    TurnOn(Step::Escape, escaped);
    TurnOnReadable(escaped);
    EXPECT_TRUE(escaped.escape);
}

TEST(Steps, TheFirstStepOfTheOtherDirectionIsNamed) {
    struct Case {
        std::vector<Step> on;
        Direction direction;
        std::optional<Step> outside;
    };
    const Case cases[] = {
        {{}, Direction::HtmlToText, std::nullopt},
        {{}, Direction::TextToHtml, std::nullopt},
        {{Step::DecodeEntities, Step::DropScripts, Step::Layout, Step::ToUtf8},
         Direction::HtmlToText,
         std::nullopt},
        {{Step::Escape}, Direction::TextToHtml, std::nullopt},
        {{Step::Escape}, Direction::HtmlToText, Step::Escape},
        {{Step::Layout, Step::Escape}, Direction::HtmlToText, Step::Escape},
        {{Step::ToUtf8, Step::Layout}, Direction::TextToHtml, Step::Layout},
        {{Step::ToUtf8, Step::Escape}, Direction::TextToHtml, Step::ToUtf8},
        {{Step::ToUtf8, Step::DropScripts}, Direction::TextToHtml, Step::DropScripts},
        {{Step::DropScripts, Step::DecodeEntities}, Direction::TextToHtml, Step::DecodeEntities},
    };
    for (const Case& c : cases) {
        OptionalSteps steps;
        for (const Step step : c.on) TurnOn(step, steps);
        // The step named follows the fixed order decode-entities, drop-scripts, escape, layout,
        // to-utf8 and not the order of turning on: {ToUtf8, DropScripts} toward HTML names
        // DropScripts.
        EXPECT_EQ(StepOutside(steps, c.direction), c.outside) << Names(steps);
    }
    OptionalSteps readable;
    TurnOnReadable(readable);
    // All four readable steps are HTML-to-text, and decode-entities comes first in the fixed
    // order.
    EXPECT_EQ(StepOutside(readable, Direction::TextToHtml), Step::DecodeEntities);
    EXPECT_EQ(StepOutside(readable, Direction::HtmlToText), std::nullopt);
}

TEST(Steps, LabelsWithoutDecodingAreNamed) {
    struct Case {
        const char* from;
        const char* fallback;
        bool toUtf8;
        bool unused;
    };
    // A label counts as unused only with to-utf8 off and either a source charset set or a fallback
    // other than "auto": "latin1" with to-utf8 off is true, and with it on is false.
    const Case cases[] = {
        {"", "auto", false, false},      {"", "auto", true, false},
        {"latin1", "auto", false, true}, {"latin1", "auto", true, false},
        {"", "koi8-r", false, true},     {"", "koi8-r", true, false},
        {"sjis", "utf-8", false, true},  {"sjis", "utf-8", true, false},
    };
    for (const Case& c : cases) {
        OptionalSteps steps;
        steps.fromCharset = c.from;
        steps.fallbackCharset = c.fallback;
        steps.toUtf8 = c.toUtf8;
        EXPECT_EQ(LabelsWithoutDecoding(steps), c.unused)
            << c.from << " " << c.fallback << " " << c.toUtf8;
    }
}

}  // namespace
}  // namespace lineshift
