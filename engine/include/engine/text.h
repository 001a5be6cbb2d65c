#pragma once
// Text from outside (save files, remote values, scripts) is bytes, not always UTF-8; JSON output
// and the UI need valid UTF-8, so such text passes through here first.
#include <string>
#include <string_view>

namespace engine {

// The text with every byte that does not start a well-formed UTF-8 sequence (a stray
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a cut sequence)
// replaced by U+FFFD. Valid text comes back unchanged.
std::string ValidUtf8(std::string_view text);

// The text as ValidUtf8 gives it, with every control character (C0, DEL, C1) written as an escape
// (\n, \r, \t, else \xNN or \u00NN), so text from outside quoted in a message stays on its line.
std::string EscapeControls(std::string_view text);

}  // namespace engine
