#include "platform/clipboard.h"

#include "platform/windowregistry.h"

namespace plat {

bool SetClipboardText(const char* text, size_t length) {
  if (!text || length == 0) return detail::Backend().SetClipboard(nullptr);
  const std::string copy(text, length);
  return detail::Backend().SetClipboard(&copy);
}

std::optional<std::string> GetClipboardText() {
  std::optional<std::string> text = detail::Backend().Clipboard();
  if (!text) return std::nullopt;
  // The text is read as a C string: a zero byte ends it.
  size_t end = text->find('\0');
  if (end != std::string::npos) text->resize(end);
  return text;
}

bool EmptyClipboard() { return detail::Backend().SetClipboard(nullptr); }

}  // namespace plat
