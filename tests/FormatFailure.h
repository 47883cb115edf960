// The formatter's failure message as a value, for tests that compare messages.
#pragma once

#include <optional>
#include <string>

#include "facade/JSONDoc.h"

namespace brakolin {

// The failure message of FormatText, or nothing when it succeeds.
inline std::optional<std::u16string> FailureOf(const std::u16string& In) {
  try {
    FormatText(In);
  } catch (const Exception& E) {
    return E.Message();
  }
  return std::nullopt;
}

}  // namespace brakolin
