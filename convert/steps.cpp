/*
 * Maps each Step to one table row holding its OptionalSteps flag, its command-line name and its
 * direction. The lookups index that table by the Step's value, which is why a compile-time check
 * requires row i to hold step i. TurnOnReadable and TurnOnMain are built from TurnOn, and
 * StepOutside scans the rows in Step order.
 */
#include "convert/steps.h"

#include <cstddef>
#include <iterator>

namespace lineshift {
namespace {

// Each step: its flag in OptionalSteps, its name and its direction, in the order of Step.
struct StepRule {
    Step step;
    // A pointer to member lets one routine set or test any flag through steps.*flag.
    bool OptionalSteps::*flag;
    std::string_view name;
    Direction direction;
};

constexpr StepRule kStepRules[] = {
    {Step::DecodeEntities, &OptionalSteps::decodeEntities, "decode-entities",
     Direction::HtmlToText},
    {Step::DropScripts, &OptionalSteps::dropScripts, "drop-scripts", Direction::HtmlToText},
    {Step::Escape, &OptionalSteps::escape, "escape", Direction::TextToHtml},
    {Step::Layout, &OptionalSteps::layout, "layout", Direction::HtmlToText},
    {Step::ToUtf8, &OptionalSteps::toUtf8, "to-utf8", Direction::HtmlToText},
    {Step::MainContent, &OptionalSteps::mainContent, "main", Direction::HtmlToText},
};

constexpr bool InStepOrder() {
    for (size_t i = 0; i < std::size(kStepRules); ++i) {
        if (static_cast<size_t>(kStepRules[i].step) != i) return false;
    }
    return true;
}
static_assert(InStepOrder(), "kStepRules holds the steps in the order of Step");

// There is no bounds check. This relies on the static_assert and on `step` being one of the
// enumerators.
const StepRule& RuleOf(Step step) {
    return kStepRules[static_cast<size_t>(step)];
}

}  // namespace

std::string_view StepName(Step step) {
    return RuleOf(step).name;
}

Direction StepDirection(Step step) {
    return RuleOf(step).direction;
}

void TurnOn(Step step, OptionalSteps& steps) {
    steps.*RuleOf(step).flag = true;
}

void TurnOnReadable(OptionalSteps& steps) {
    for (const Step step : {Step::Layout, Step::ToUtf8, Step::DecodeEntities, Step::DropScripts}) {
        TurnOn(step, steps);
    }
}

void TurnOnMain(OptionalSteps& steps) {
    TurnOnReadable(steps);
    TurnOn(Step::MainContent, steps);
}

std::optional<Step> StepOutside(const OptionalSteps& steps, Direction direction) {
    for (const StepRule& rule : kStepRules) {
        // The first row in table order wins. For example, with escape and layout on and
        // TextToHtml, Layout is returned. With HtmlToText, Escape is returned.
        if (steps.*rule.flag && rule.direction != direction) return rule.step;
    }
    return std::nullopt;
}

bool LabelsWithoutDecoding(const OptionalSteps& steps) {
    // For example, a non-empty fromCharset with toUtf8 off gives true.
    const bool labels = !steps.fromCharset.empty() || steps.fallbackCharset != "auto";
    return labels && !steps.toUtf8;
}

}  // namespace lineshift
