// Caption words of the dialogs in seven built-in languages and one row the
// application fills itself, with the lookup that can follow the language of
// the system locale. Texts are UTF-8.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include <vexora/foundation/MsgWords.h>

namespace vx {

// The word table: rows msEnglish .. msUser, 87 words each; language l and
// word w sit at (l − 1) × 87 + w (VXMessageIndex). The msUser row starts
// empty; the others hold the built-in texts from start-up on. vxMessages
// refers to the table once this unit has initialised; code that runs during
// start-up of other units uses VXMessageTable() (or vxmsg) instead.
using TVXMessageTable = std::array<std::string, kMsgLanguageRows * kMsgWordCount>;
TVXMessageTable& VXMessageTable();
extern TVXMessageTable& vxMessages;

constexpr int VXMessageIndex(TMsgLanguage language, TMsgLanguageWords word) {
  return (static_cast<int>(language) - 1) * kMsgWordCount + static_cast<int>(word);
}

// Writes the built-in texts of the seven languages; the msUser row is left
// as it is. Runs once at start-up; calling it again undoes every change made
// to the built-in rows.
void VXSetDefaultTranslationWords();

// Stores text as the entry of language and word: with msUser to supply the
// application's own words, with a built-in language to replace one of its
// texts. msSystem has no row of its own and is ignored, as are values
// outside the enumerations.
void VXSetTranslationWord(TMsgLanguage language, TMsgLanguageWords word, const std::string& text);

// The text to show for word in language. msSystem stands for the language of
// the system locale (VXSystemLanguage). An empty entry gives the English
// text, so words the application left unset in msUser appear in English.
// A word outside the enumeration gives an empty string.
std::string vxmsg(TMsgLanguageWords word, TMsgLanguage language = msSystem);

// Built-in language of a locale name such as "pt_BR", "de_DE.UTF-8" or
// "el_GR@euro", by its primary language code (the part before '_', '.', '@'
// or '-', in any case): de, el, es, fr, it and pt have rows of their own;
// "C", "POSIX", an empty name and every other language give msEnglish.
TMsgLanguage VXLocaleLanguage(std::string_view localeName);

// Locale name of the system as messages see it: the first non-empty one of
// the environment variables LC_ALL, LC_MESSAGES and LANG, read at every call
// (so a change of the environment takes effect at once); "" when none is set.
std::string VXSystemLocaleName();

// VXLocaleLanguage(VXSystemLocaleName()).
TMsgLanguage VXSystemLanguage();

}  // namespace vx
