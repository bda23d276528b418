// The input of a step-by-step fuzz target: at most a number of lines, each
// cut to a length, handed to a step one after another.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kesfuzz {

template <class StepFn>
void ForEachStepLine(std::string_view text, int maxSteps, size_t maxLine, StepFn&& step) {
  size_t at = 0;
  for (int n = 0; n < maxSteps && at < text.size(); ++n) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    step(text.substr(at, std::min(end - at, maxLine)));
    at = end + 1;
  }
}

}  // namespace kesfuzz
