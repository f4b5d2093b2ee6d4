/*
 * Checks the message table, its lookup and the choice of language from the environment. The table
 * holds one row of words per language plus a user row, and vxmsg reads it, showing English where a
 * word is blank. Tests read raw entries when a blank must be seen, and go through vxmsg when the
 * fallback is the point. The table and the locale variables are shared by the whole process, so
 * the fixture puts both back after each test. A strict UTF-8 decoder, tested first on its own,
 * supports the checks on the stored texts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vexora/foundation/VxWords.h>

using namespace vx;

namespace {

// Strict UTF-8 decoder: rejects truncated and stray continuation bytes,
// overlong forms, surrogates and code points above U+10FFFF.
bool DecodeUtf8(std::string_view s, std::vector<char32_t>* out = nullptr) {
  // Each pass consumes one whole sequence. Code points are appended to out, which is not cleared
  // first, and those decoded before a malformed sequence stay in it.
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra;
    // min is the smallest code point that needs a sequence of this length; anything below it was
    // written in overlong form.
    char32_t cp, min;
    if (b0 < 0x80) {
      extra = 0, cp = b0, min = 0;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
      // Stray continuation bytes (0x80 to 0xBF) and lead bytes from 0xF8 up end here.
      return false;
    }
    // i is below the size, so the subtraction cannot wrap. The check must come before the loop,
    // which reads extra bytes past the lead.
    if (s.size() - i - 1 < static_cast<size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((b & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A7 starts with 3, and (3 << 6) | 0x27 gives 0xE7.
      cp = (cp << 6) | (b & 0x3F);
    }
    // The range can only be judged on the finished value: C0 AF decodes to 0x2F, below its minimum
    // 0x80, and ED A0 80 to the surrogate 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (out) out->push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// Tests two whole Unicode blocks, the basic Greek one and the one with extended accents, so the
// few non-letters in them count as well.
bool IsGreekLetter(char32_t c) { return (c >= 0x0370 && c <= 0x03FF) || (c >= 0x1F00 && c <= 0x1FFF); }

// Holds the languages with a built-in row, without msSystem and msUser. The order matters:
// GivenTextsInEveryLanguage pairs element i with text column i.
const TMsgLanguage kBuiltin[] = {msEnglish, msItalian, msGerman, msSpanish, msFrench, msPortuguese, msGreek};

// Reads the stored entry directly, without the English fallback of vxmsg, so a blank word shows up
// as blank. The reference points into the live table and follows later changes.
const std::string& Entry(TMsgLanguage l, int w) {
  return vxMessages[VXMessageIndex(l, static_cast<TMsgLanguageWords>(w))];
}

// Restores the table and the locale environment after each test.
class Words : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVars) {
      const char* value = std::getenv(v);
      // The value is copied because a later setenv may invalidate the pointer from getenv. An
      // unset variable is kept as nullopt, apart from one that is set but empty.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    VXSetDefaultTranslationWords();
    // Restoring the defaults leaves the user row alone, so its words have to be blanked one by
    // one.
    for (int w = 0; w < kMsgWordCount; ++w) VXSetTranslationWord(msUser, static_cast<TMsgLanguageWords>(w), "");
    // saved_ was filled in the order of kVars, so the same index pairs each name with its old
    // value.
    for (size_t i = 0; i < std::size(kVars); ++i) SetVar(kVars[i], saved_[i]);
  }
  // nullopt removes the variable, while an empty string sets it to empty; the environment tests
  // need both states.
  static void SetVar(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // Sets all three variables on each call, so nothing from the machine's own locale can influence
  // a result.
  static void SetLocale(std::optional<std::string> all, std::optional<std::string> messages,
                        std::optional<std::string> lang) {
    SetVar("LC_ALL", all);
    SetVar("LC_MESSAGES", messages);
    SetVar("LANG", lang);
  }
  static constexpr const char* kVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace

TEST(Utf8Validator, AcceptsWellFormedRejectsMalformed) {
  std::vector<char32_t> cps;
  EXPECT_TRUE(DecodeUtf8("Aperçu Τιμή \xF0\x9F\x98\x80", &cps));
  // Six letters, a space, four Greek letters, a space and one emoji make 13 code points, though
  // the string has more bytes than that.
  EXPECT_EQ(cps.size(), 13u);
  EXPECT_EQ(cps[4], 0xE7u);
  EXPECT_EQ(cps[7], 0x03A4u);
  EXPECT_EQ(cps[12], 0x1F600u);
  // In order: a missing continuation, a stray one, a cut three-byte sequence, two overlong
  // slashes, a surrogate, 0x110000 (one past the limit), a five-byte form, a lead followed by an
  // ordinary character, and a byte that can never occur.
  for (std::string_view bad : {"\xC3", "\x80", "a\xE2\x82", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                               "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xC3\x28", "\xFF"})
    EXPECT_FALSE(DecodeUtf8(bad)) << testing::PrintToString(std::string(bad));
}

TEST_F(Words, TableLayoutAndWordOrdinals) {
  // The eight rows are the seven built-in languages and the user row, with 87 words each.
  EXPECT_EQ(vxMessages.size(), 8u * 87u);
  EXPECT_EQ(VXMessageIndex(msEnglish, VXMSG_PREVIEW), 0);
  EXPECT_EQ(VXMessageIndex(msItalian, VXMSG_PREVIEW), 87);
  // An index is (language - 1) * 87 + word. The last word of the last row is 7 * 87 + 86 = 695,
  // the final slot.
  EXPECT_EQ(VXMessageIndex(msUser, VXMSG_RESET), 8 * 87 - 1);
  EXPECT_EQ(vxMessages[(msGerman - 1) * 87 + VXMSG_THRESHOLD], "Durchsatz");

  // Spread over the list, so a word inserted, dropped or moved shows up.
  struct {
    TMsgLanguageWords word;
    int ordinal;
    const char* english;
  } const cases[] = {{VXMSG_PREVIEW, 0, "Preview"},
                     {VXMSG_COPYRESULTTOSOURCE, 6, "Copy Result to Source"},
                     {VXMSG_LUMINOSITY, 14, "Luminosity"},
                     {VXMSG_THRESHOLD, 24, "Threshold"},
                     {VXMSG_COLOR, 33, "Color"},
                     {VXMSG_PARAMETERSPREVIEW, 37, "Parameters Preview"},
                     {VXMSG_SCANNDEDDOCUMENTINFO, 50, "Scanned document info"},
                     {VXMSG_OF, 55, "of"},
                     {VXMSG_HORIZPOSITIONINCH, 56, "Horiz. Position (inch)"},
                     {VXMSG_DELAYTIME, 65, "Delay time"},
                     {VXMSG_MORPHFILTER, 73, "Morphing filters"},
                     {VXMSG_OPEN, 77, "Opening"},
                     {VXMSG_CLOSE, 78, "Closing"},
                     {VXMSG_FLIPVER, 82, "Vertical"},
                     {VXMSG_SELECTTHEREGIONTOCLEAR, 84, "Select the region to clean"},
                     {VXMSG_RESET, 86, "Reset"}};
  for (const auto& c : cases) {
    // The number and the text are checked separately: the first catches a shifted enumeration, the
    // second a shifted table row.
    EXPECT_EQ(static_cast<int>(c.word), c.ordinal) << c.english;
    EXPECT_EQ(vxmsg(c.word, msEnglish), c.english);
  }
}

TEST_F(Words, EveryBuiltinEntryIsNonEmptyUtf8AndTheUserRowStartsEmpty) {
  for (TMsgLanguage l : kBuiltin)
    for (int w = 0; w < kMsgWordCount; ++w) {
      // Entry is used because vxmsg would hide a blank translation behind the English word.
      EXPECT_FALSE(Entry(l, w).empty()) << "language " << l << " word " << w;
      EXPECT_TRUE(DecodeUtf8(Entry(l, w))) << "language " << l << " word " << w;
    }
  for (int w = 0; w < kMsgWordCount; ++w) EXPECT_TRUE(Entry(msUser, w).empty()) << w;
}

TEST_F(Words, GreekRowIsGreekAndTheOthersAreNot) {
  for (TMsgLanguage l : kBuiltin)
    for (int w = 0; w < kMsgWordCount; ++w) {
      std::vector<char32_t> cps;
      ASSERT_TRUE(DecodeUtf8(Entry(l, w), &cps));
      bool greek = false;
      // One Greek letter is enough for an entry to count as Greek, so a mixed text passes. A word
      // typed in Latin look-alikes does not.
      for (char32_t c : cps) greek = greek || IsGreekLetter(c);
      EXPECT_EQ(greek, l == msGreek) << "language " << l << " word " << w << ": " << Entry(l, w);
    }
}

TEST_F(Words, TranslatedRowsAreNotEnglishPlaceholders) {
  // International words (OK, Filter, Maximum ...) may match the English text;
  // a row left mostly in English would not pass.
  for (TMsgLanguage l : kBuiltin) {
    if (l == msEnglish) continue;
    int same = 0;
    // Each comparison adds 0 or 1, so same counts the words equal to English; at most 14 of the 87
    // may match.
    for (int w = 0; w < kMsgWordCount; ++w) same += Entry(l, w) == Entry(msEnglish, w);
    EXPECT_LT(same, 15) << "language " << l;
  }
}

TEST_F(Words, GivenTextsInEveryLanguage) {
  struct {
    TMsgLanguageWords word;
    const char* text[7];  // English, Italian, German, Spanish, French, Portuguese, Greek
  } const rows[] = {
      {VXMSG_OK, {"OK", "OK", "OK", "Aceptar", "Ok", "OK", "ΟΚ"}},
      {VXMSG_LOCKPREVIEW,
       {"Lock preview", "Blocca anteprima", "Vorschau einfrieren", "Bloquear Vista Previa", "Verrouiller l'aperçu",
        "Bloquear Visualização", "Κλείδωμα προεπισκόπησης"}},
      {VXMSG_COPYRESULTTOSOURCE,
       {"Copy Result to Source", "Copia Risultato nell'Originale", "Kopiere Ergebnis zur Quelle",
        "Copia Resultado al Original", "Copier le résultat dans l'original", "Copiar Resultado p/Original",
        "Αντιγραφή αποτελέσματος στο αρχικό"}},
      {VXMSG_VALUE, {"Value", "Brillantezza", "Helligkeit", "Brillo", "Valeur", "Valor", "Τιμή"}},
      {VXMSG_GRAY, {"Gray", "Grigio", "Grau", "Gris", "Gris", "Cinza", "Γκρι"}},
      {VXMSG_COLOR,
       {"Color", "Colore", "Lichtfarbe", "Color de luz", "Couleur de la lumière", "Cor", "Χρώμα"}},
      {VXMSG_OF, {"of", "di", "von", "de", "sur", "de", "από"}},
      {VXMSG_RESET, {"Reset", "Ripristina", "Zurücksetzen", "Reponer", "Ré-initialiser", "Reajustar", "Επαναφορά"}},
      {VXMSG_THRESHOLD, {"Threshold", "Soglia", "Durchsatz", "Umbral", "Seuil", "Limiar", "Κατώφλι"}},
  };
  for (const auto& r : rows)
    for (int i = 0; i < 7; ++i) EXPECT_EQ(vxmsg(r.word, kBuiltin[i]), r.text[i]) << "word " << r.word << " row " << i;
  // The Greek OK is written with Greek capitals omicron and kappa.
  EXPECT_EQ(vxmsg(VXMSG_OK, msGreek), "\xCE\x9F\xCE\x9A");
}

TEST_F(Words, UserRowFallsBackToEnglishWordByWord) {
  for (int w = 0; w < kMsgWordCount; ++w) {
    auto word = static_cast<TMsgLanguageWords>(w);
    // The user row is blank at this point, so each word has to come from the English row.
    EXPECT_EQ(vxmsg(word, msUser), vxmsg(word, msEnglish)) << w;
  }
  VXSetTranslationWord(msUser, VXMSG_RESET, "Nollaa");
  EXPECT_EQ(vxmsg(VXMSG_RESET, msUser), "Nollaa");
  EXPECT_EQ(vxmsg(VXMSG_CLEAR, msUser), "Clear");
  // Storing an empty string is how a user word is withdrawn; the lookup then falls back again.
  VXSetTranslationWord(msUser, VXMSG_RESET, "");
  EXPECT_EQ(vxmsg(VXMSG_RESET, msUser), "Reset");
}

TEST_F(Words, SetTranslationWordTouchesOnlyItsOwnEntry) {
  // A full copy of the table, so a stray write into any row is found and not only one near the
  // target.
  const TVXMessageTable before = vxMessages;
  const auto othersUnchanged = [&] {
    for (size_t i = 0; i < vxMessages.size(); ++i) {
      // Skips the one slot that the test changes on purpose.
      if (i == static_cast<size_t>(VXMessageIndex(msUser, VXMSG_OK))) continue;
      EXPECT_EQ(vxMessages[i], before[i]) << i;
    }
  };
  VXSetTranslationWord(msUser, VXMSG_OK, "Selvä");
  othersUnchanged();
  EXPECT_EQ(vxmsg(VXMSG_OK, msUser), "Selvä");

  // msSystem has no row, and values outside the enumerations are not stored anywhere.
  VXSetTranslationWord(msSystem, VXMSG_CANCEL, "x");
  // Language 9 is the first value past msUser; by the index formula its row would start at 8 * 87
  // = 696, just beyond the table.
  VXSetTranslationWord(static_cast<TMsgLanguage>(9), VXMSG_CANCEL, "x");
  VXSetTranslationWord(static_cast<TMsgLanguage>(15), VXMSG_CANCEL, "x");
  // Word 87 in the user row would also land on slot 696. In an earlier row the same word number
  // would hit the next language's first word.
  VXSetTranslationWord(msUser, static_cast<TMsgLanguageWords>(87), "x");
  VXSetTranslationWord(msUser, static_cast<TMsgLanguageWords>(127), "x");
  othersUnchanged();
  // The two kinds of bad argument differ: an unknown word gives an empty string, while an unknown
  // language gives the English word.
  EXPECT_EQ(vxmsg(static_cast<TMsgLanguageWords>(87), msEnglish), "");
  EXPECT_EQ(vxmsg(VXMSG_CANCEL, static_cast<TMsgLanguage>(9)), "Cancel");
}

TEST_F(Words, ReplacingABuiltinWordFollowsTheSystemLanguage) {
  // The two variables of higher priority are removed, so LANG alone decides what msSystem means.
  SetLocale(std::nullopt, std::nullopt, "de_DE.UTF-8");
  VXSetTranslationWord(msGerman, VXMSG_OK, "Jawohl");
  EXPECT_EQ(vxmsg(VXMSG_OK, msGerman), "Jawohl");
  EXPECT_EQ(vxmsg(VXMSG_OK, msSystem), "Jawohl");
  EXPECT_EQ(vxmsg(VXMSG_OK), "Jawohl");  // msSystem is the default
  EXPECT_EQ(vxmsg(VXMSG_OK, msEnglish), "OK");
  // A blanked word shows in English, whether asked for directly or through the system language.
  VXSetTranslationWord(msGerman, VXMSG_CANCEL, "");
  EXPECT_EQ(vxmsg(VXMSG_CANCEL, msGerman), "Cancel");
  EXPECT_EQ(vxmsg(VXMSG_CANCEL, msSystem), "Cancel");
}

TEST_F(Words, DefaultsRestoreBuiltinRowsAndKeepTheUserRow) {
  VXSetTranslationWord(msFrench, VXMSG_SAVE, "Sauver");
  VXSetTranslationWord(msEnglish, VXMSG_LOAD, "");
  VXSetTranslationWord(msUser, VXMSG_SAVE, "Tallenna");
  // Undoes both kinds of change to built-in rows, a replaced word and a blanked one, while the
  // user's own word must survive.
  VXSetDefaultTranslationWords();
  EXPECT_EQ(vxmsg(VXMSG_SAVE, msFrench), "Enregistrer");
  EXPECT_EQ(vxmsg(VXMSG_LOAD, msEnglish), "Load");
  EXPECT_EQ(vxmsg(VXMSG_SAVE, msUser), "Tallenna");
}

TEST_F(Words, LocaleNamesChooseByPrimaryLanguage) {
  struct {
    const char* locale;
    TMsgLanguage language;
  } const cases[] = {{"pt_BR", msPortuguese},        {"pt_PT.UTF-8", msPortuguese}, {"de_DE.UTF-8", msGerman},
                     {"de_CH", msGerman},            {"el_GR.UTF-8", msGreek},      {"es_ES@euro", msSpanish},
                     {"fr_CA.ISO-8859-1", msFrench}, {"it", msItalian},             {"IT_it", msItalian},
                     {"en_GB.UTF-8", msEnglish},     {"nl_NL.UTF-8", msEnglish},    {"C", msEnglish},
                     {"C.UTF-8", msEnglish},         {"POSIX", msEnglish},          {"", msEnglish},
                     {"deu", msEnglish},             {"d", msEnglish},              {"pt-BR", msPortuguese}};
  for (const auto& c : cases) {
    // The language part must match as a whole and ignores case: "IT_it" is Italian, but "deu" is
    // not cut down to "de", and "d" matches nothing. Country, encoding and modifier play no part.
    EXPECT_EQ(VXLocaleLanguage(c.locale), c.language) << c.locale;
    SetLocale(std::nullopt, std::nullopt, std::string(c.locale));
    // The same name is then sent through the environment, so the direct mapping and the system
    // lookup must agree. Unknown and empty names give English.
    EXPECT_EQ(VXSystemLanguage(), c.language) << c.locale;
    EXPECT_EQ(vxmsg(VXMSG_PREVIEW, msSystem), vxmsg(VXMSG_PREVIEW, c.language)) << c.locale;
  }
  SetLocale(std::nullopt, std::nullopt, "nl_NL.UTF-8");  // Dutch has no row of its own
  EXPECT_EQ(vxmsg(VXMSG_PREVIEW, msSystem), "Preview");
  SetLocale(std::nullopt, std::nullopt, "pt_BR");
  EXPECT_EQ(vxmsg(VXMSG_PREVIEW, msSystem), "Visualização");
}

TEST_F(Words, EnvironmentOrderIsLcAllThenLcMessagesThenLang) {
  struct {
    std::optional<std::string> all, messages, lang;
    TMsgLanguage language;
  } const cases[] = {{"fr_FR.UTF-8", "de_DE", "it_IT", msFrench},
                     {"C", "de_DE", "it_IT", msEnglish},  // LC_ALL=C wins although it names no language
                     {"", "de_DE", "it_IT", msGerman},    // empty values are skipped
                     {std::nullopt, "de_DE", "it_IT", msGerman},
                     {std::nullopt, "", "it_IT", msItalian},
                     {std::nullopt, std::nullopt, "el_GR", msGreek},
                     {"", "", "", msEnglish},
                     {std::nullopt, std::nullopt, std::nullopt, msEnglish}};
  for (const auto& c : cases) {
    SetLocale(c.all, c.messages, c.lang);
    // An unset variable prints as "-", which keeps it apart from an empty one in a failure
    // message.
    EXPECT_EQ(VXSystemLanguage(), c.language) << c.all.value_or("-") << " " << c.messages.value_or("-") << " "
                                              << c.lang.value_or("-");
  }
  SetLocale("es_ES.UTF-8", std::nullopt, "de_DE.UTF-8");
  // The name comes back whole, with its country and encoding; reducing it to a language is a
  // separate step.
  EXPECT_EQ(VXSystemLocaleName(), "es_ES.UTF-8");
  EXPECT_EQ(vxmsg(VXMSG_OK, msSystem), "Aceptar");
}
