/*
 * Holds the caption texts in a constant table with one entry per word and copies them into a
 * single mutable table with one row per language. Compile-time checks tie the constant table to
 * the word enumeration, because the copy and the lookups compute positions from the enumeration
 * values. Setting a word and looking one up both go through the same function-local table, so a
 * replaced text shows at the next lookup. A lookup first settles the language, from the
 * environment's locale name if asked to, then reads the entry and falls back to English when it is
 * empty.
 */
#include <vexora/foundation/VxWords.h>

#include <cstdlib>
#include <iterator>

namespace vx {

namespace {

// The msUser row is not counted here, so the loops that install defaults never touch the
// application's own texts. A further built-in language needs this count, a new column in every
// entry below and a matching place in the language enumeration.
constexpr int kBuiltinLanguages = 7;  // msEnglish .. msGreek

// One word in the built-in languages, in the order English, Italian, German,
// Spanish, French, Portuguese, Greek.
struct TBuiltinWord {
  // Names the entry so that the compile-time check can compare it with the entry's position in the
  // table.
  TMsgLanguageWords word;
  // Column l belongs to language msEnglish + l, so the column order has to follow the enumeration.
  // The compiler cannot tell a swapped pair of texts; only missing or empty ones are caught. An
  // entry with fewer than seven texts still compiles as an initialiser, with null pointers in the
  // remaining columns.
  const char* text[kBuiltinLanguages];
};

// clang-format off
constexpr TBuiltinWord kBuiltinWords[] = {
  {VXMSG_PREVIEW, {"Preview", "Anteprima", "Vorschau", "Vista previa", "Aperçu", "Visualização",
                   "Προεπισκόπηση"}},
  {VXMSG_SOURCE, {"Source", "Originale", "Quelle", "Original", "Original", "Original", "Αρχικό"}},
  {VXMSG_RESULT, {"Result", "Risultato", "Ergebnis", "Resultado", "Résultat", "Resultado", "Αποτέλεσμα"}},
  {VXMSG_OK, {"OK", "OK", "OK", "Aceptar", "Ok", "OK", "ΟΚ"}},
  {VXMSG_CANCEL, {"Cancel", "Annulla", "Abbrechen", "Cancelar", "Annuler", "Cancelar", "Άκυρο"}},
  {VXMSG_LOCKPREVIEW, {"Lock preview", "Blocca anteprima", "Vorschau einfrieren", "Bloquear Vista Previa",
                       "Verrouiller l'aperçu", "Bloquear Visualização", "Κλείδωμα προεπισκόπησης"}},
  {VXMSG_COPYRESULTTOSOURCE, {"Copy Result to Source", "Copia Risultato nell'Originale",
                              "Kopiere Ergebnis zur Quelle", "Copia Resultado al Original",
                              "Copier le résultat dans l'original", "Copiar Resultado p/Original",
                              "Αντιγραφή αποτελέσματος στο αρχικό"}},
  {VXMSG_CONTRAST, {"Contrast", "Contrasto", "Kontrast", "Contraste", "Contraste", "Contraste", "Αντίθεση"}},
  {VXMSG_BRIGHTNESS, {"Brightness", "Luminosità", "Helligkeit", "Brillo", "Luminosité", "Brilho",
                      "Φωτεινότητα"}},
  {VXMSG_HUE, {"Hue", "Tonalità", "Farbton", "Tono", "Teinte", "Matiz", "Απόχρωση"}},
  {VXMSG_SATURATION, {"Saturation", "Saturazione", "Sättigung", "Saturación", "Saturation", "Saturação",
                      "Κορεσμός"}},
  {VXMSG_VALUE, {"Value", "Brillantezza", "Helligkeit", "Brillo", "Valeur", "Valor", "Τιμή"}},
  {VXMSG_BASECOLOR, {"Base color", "Colore base", "Grundfarbe", "Color base", "Couleur de base", "Cor base",
                     "Βασικό χρώμα"}},
  {VXMSG_NEWCOLOR, {"New color", "Nuovo colore", "Neue Farbe", "Color nuevo", "Nouvelle couleur", "Nova cor",
                    "Νέο χρώμα"}},
  {VXMSG_LUMINOSITY, {"Luminosity", "Luminanza", "Luminanz", "Luminosidad", "Luminance", "Luminosidade",
                      "Λαμπρότητα"}},
  {VXMSG_RED, {"Red", "Rosso", "Rot", "Rojo", "Rouge", "Vermelho", "Κόκκινο"}},
  {VXMSG_GREEN, {"Green", "Verde", "Grün", "Verde", "Vert", "Verde", "Πράσινο"}},
  {VXMSG_BLUE, {"Blue", "Blu", "Blau", "Azul", "Bleu", "Azul", "Μπλε"}},
  {VXMSG_FILTERVALUES, {"Filter values", "Valori del filtro", "Filterwerte", "Valores del filtro",
                        "Valeurs du filtre", "Valores do filtro", "Τιμές φίλτρου"}},
  {VXMSG_PRESETS, {"Presets", "Predefiniti", "Vorgaben", "Predefinidos", "Préréglages", "Predefinições",
                   "Προκαθορισμένα"}},
  {VXMSG_DIVISOR, {"Divisor", "Divisore", "Divisor", "Divisor", "Diviseur", "Divisor", "Διαιρέτης"}},
  {VXMSG_LOAD, {"Load", "Carica", "Laden", "Cargar", "Charger", "Carregar", "Φόρτωση"}},
  {VXMSG_SAVE, {"Save", "Salva", "Speichern", "Guardar", "Enregistrer", "Salvar", "Αποθήκευση"}},
  {VXMSG_EQUALIZATION, {"Equalization", "Equalizzazione", "Ausgleich", "Ecualización", "Égalisation",
                        "Equalização", "Εξισορρόπηση"}},
  {VXMSG_THRESHOLD, {"Threshold", "Soglia", "Durchsatz", "Umbral", "Seuil", "Limiar", "Κατώφλι"}},
  {VXMSG_EQUALIZE, {"Equalize", "Equalizza", "Ausgleichen", "Ecualizar", "Égaliser", "Equalizar",
                    "Εφαρμογή εξισορρόπησης"}},
  {VXMSG_HISTOGRAM, {"Histogram", "Istogramma", "Histogramm", "Histograma", "Histogramme", "Histograma",
                     "Ιστόγραμμα"}},
  {VXMSG_GRAY, {"Gray", "Grigio", "Grau", "Gris", "Gris", "Cinza", "Γκρι"}},
  {VXMSG_LIGHT, {"Light", "Luce", "Licht", "Luz", "Lumière", "Luz", "Φως"}},
  {VXMSG_LEFT, {"Left", "Sinistra", "Links", "Izquierda", "Gauche", "Esquerda", "Αριστερά"}},
  {VXMSG_TOP, {"Top", "Alto", "Oben", "Arriba", "Haut", "Topo", "Πάνω"}},
  {VXMSG_WIDTH, {"Width", "Larghezza", "Breite", "Ancho", "Largeur", "Largura", "Πλάτος"}},
  {VXMSG_HEIGHT, {"Height", "Altezza", "Höhe", "Alto", "Hauteur", "Altura", "Ύψος"}},
  {VXMSG_COLOR, {"Color", "Colore", "Lichtfarbe", "Color de luz", "Couleur de la lumière", "Cor", "Χρώμα"}},
  {VXMSG_SOURCEIMAGEQUANTITY, {"Source image quantity", "Quantità dell'immagine originale",
                               "Anteil des Quellbilds", "Cantidad de imagen original",
                               "Part de l'image d'origine", "Quantidade da imagem original",
                               "Ποσοστό αρχικής εικόνας"}},
  {VXMSG_LENS, {"Lens", "Lente", "Linse", "Lente", "Lentille", "Lente", "Φακός"}},
  {VXMSG_REFRACTION, {"Refraction", "Rifrazione", "Brechung", "Refracción", "Réfraction", "Refração",
                      "Διάθλαση"}},
  {VXMSG_PARAMETERSPREVIEW, {"Parameters Preview", "Anteprima parametri", "Parametervorschau",
                             "Vista previa de parámetros", "Aperçu des paramètres",
                             "Visualização de parâmetros", "Προεπισκόπηση παραμέτρων"}},
  {VXMSG_QUALITY, {"Quality", "Qualità", "Qualität", "Calidad", "Qualité", "Qualidade", "Ποιότητα"}},
  {VXMSG_DCTMETHOD, {"DCT method", "Metodo DCT", "DCT-Verfahren", "Método DCT", "Méthode DCT", "Método DCT",
                     "Μέθοδος DCT"}},
  {VXMSG_SMOOTHINGFACTOR, {"Smoothing factor", "Fattore di smussatura", "Glättungsfaktor",
                           "Factor de suavizado", "Facteur de lissage", "Fator de suavização",
                           "Συντελεστής εξομάλυνσης"}},
  {VXMSG_GRAYSCALE, {"Gray scale", "Scala di grigi", "Graustufen", "Escala de grises", "Niveaux de gris",
                     "Escala de cinza", "Κλίμακα του γκρι"}},
  {VXMSG_OPTIMALHUFFMAN, {"Optimal Huffman", "Huffman ottimizzato", "Optimierter Huffman",
                          "Huffman optimizado", "Huffman optimisé", "Huffman otimizado",
                          "Βελτιστοποιημένο Huffman"}},
  {VXMSG_ORIGINALSIZE, {"Original size", "Dimensione originale", "Originalgröße", "Tamaño original",
                        "Taille d'origine", "Tamanho original", "Αρχικό μέγεθος"}},
  {VXMSG_COMPRESSEDSIZE, {"Compressed size", "Dimensione compressa", "Komprimierte Größe",
                          "Tamaño comprimido", "Taille compressée", "Tamanho comprimido",
                          "Συμπιεσμένο μέγεθος"}},
  {VXMSG_ADVANCED, {"Advanced", "Avanzate", "Erweitert", "Avanzado", "Avancé", "Avançado",
                    "Για προχωρημένους"}},
  {VXMSG_PROGRESSIVE, {"Progressive", "Progressivo", "Progressiv", "Progresivo", "Progressif", "Progressivo",
                       "Προοδευτικό"}},
  {VXMSG_COMPRESSION, {"Compression", "Compressione", "Kompression", "Compresión", "Compression",
                       "Compressão", "Συμπίεση"}},
  {VXMSG_IMAGEINDEX, {"Image index", "Indice immagine", "Bildindex", "Índice de imagen", "Index de l'image",
                      "Índice da imagem", "Δείκτης εικόνας"}},
  {VXMSG_PHOTOMETRIC, {"Photometric", "Fotometria", "Photometrie", "Fotometría", "Photométrie", "Fotometria",
                       "Φωτομετρία"}},
  {VXMSG_SCANNDEDDOCUMENTINFO, {"Scanned document info", "Informazioni documento acquisito",
                                "Angaben zum gescannten Dokument", "Información del documento escaneado",
                                "Infos sur le document numérisé", "Informações do documento digitalizado",
                                "Πληροφορίες σαρωμένου εγγράφου"}},
  {VXMSG_NAME, {"Name", "Nome", "Name", "Nombre", "Nom", "Nome", "Όνομα"}},
  {VXMSG_DESCRIPTION, {"Description", "Descrizione", "Beschreibung", "Descripción", "Description",
                       "Descrição", "Περιγραφή"}},
  {VXMSG_PAGENAME, {"Page name", "Nome pagina", "Seitenname", "Nombre de página", "Nom de la page",
                    "Nome da página", "Όνομα σελίδας"}},
  {VXMSG_PAGENUMBER, {"Page number", "Numero pagina", "Seitennummer", "Número de página", "Numéro de page",
                      "Número da página", "Αριθμός σελίδας"}},
  {VXMSG_OF, {"of", "di", "von", "de", "sur", "de", "από"}},
  {VXMSG_HORIZPOSITIONINCH, {"Horiz. Position (inch)", "Posizione orizz. (pollici)", "Horiz. Position (Zoll)",
                             "Posición horiz. (pulgadas)", "Position horiz. (pouces)",
                             "Posição horiz. (polegadas)", "Οριζ. θέση (ίντσες)"}},
  {VXMSG_VERTPOSITIONINCH, {"Vert. Position (inch)", "Posizione vert. (pollici)", "Vert. Position (Zoll)",
                            "Posición vert. (pulgadas)", "Position vert. (pouces)",
                            "Posição vert. (polegadas)", "Κατακ. θέση (ίντσες)"}},
  {VXMSG_COLORS, {"Colors", "Colori", "Farben", "Colores", "Couleurs", "Cores", "Χρώματα"}},
  {VXMSG_TRANSPARENT, {"Transparent", "Trasparente", "Transparent", "Transparente", "Transparent",
                       "Transparente", "Διαφανές"}},
  {VXMSG_TRANSPARENTCOLOR, {"Transparent color", "Colore trasparente", "Transparente Farbe",
                            "Color transparente", "Couleur transparente", "Cor transparente",
                            "Διαφανές χρώμα"}},
  {VXMSG_INTERLACED, {"Interlaced", "Interlacciato", "Zeilensprung", "Entrelazado", "Entrelacé",
                      "Entrelaçado", "Διαπλεγμένο"}},
  {VXMSG_BACKGROUND, {"Background", "Sfondo", "Hintergrund", "Fondo", "Arrière-plan", "Fundo", "Φόντο"}},
  {VXMSG_HORIZPOSITION, {"Horiz. Position", "Posizione orizz.", "Horiz. Position", "Posición horiz.",
                         "Position horiz.", "Posição horiz.", "Οριζ. θέση"}},
  {VXMSG_VERTPOSITION, {"Vert. Position", "Posizione vert.", "Vert. Position", "Posición vert.",
                        "Position vert.", "Posição vert.", "Κατακ. θέση"}},
  {VXMSG_DELAYTIME, {"Delay time", "Tempo di ritardo", "Verzögerung", "Tiempo de retardo", "Délai",
                     "Tempo de atraso", "Χρόνος καθυστέρησης"}},
  {VXMSG_FILTER, {"Filter", "Filtro", "Filter", "Filtro", "Filtre", "Filtro", "Φίλτρο"}},
  {VXMSG_WAVE, {"Wave", "Onda", "Welle", "Onda", "Onde", "Onda", "Κύμα"}},
  {VXMSG_AMPLITUDE, {"Amplitude", "Ampiezza", "Amplitude", "Amplitud", "Amplitude", "Amplitude",
                     "Πλάτος κύματος"}},
  {VXMSG_WAVELENGTH, {"Wave length", "Lunghezza d'onda", "Wellenlänge", "Longitud de onda", "Longueur d'onde",
                      "Comprimento de onda", "Μήκος κύματος"}},
  {VXMSG_PHASE, {"Phase", "Fase", "Phase", "Fase", "Phase", "Fase", "Φάση"}},
  {VXMSG_REFLECTIVE, {"Reflective", "Riflettente", "Reflektierend", "Reflectante", "Réfléchissant",
                      "Refletivo", "Ανακλαστικό"}},
  {VXMSG_USERFILTER, {"User filter", "Filtro utente", "Benutzerfilter", "Filtro de usuario",
                      "Filtre utilisateur", "Filtro do usuário", "Φίλτρο χρήστη"}},
  {VXMSG_MORPHFILTER, {"Morphing filters", "Filtri morfologici", "Morphologische Filter",
                       "Filtros morfológicos", "Filtres morphologiques", "Filtros morfológicos",
                       "Μορφολογικά φίλτρα"}},
  {VXMSG_WINDOWSIZE, {"Window size", "Dimensione finestra", "Fenstergröße", "Tamaño de ventana",
                      "Taille de la fenêtre", "Tamanho da janela", "Μέγεθος παραθύρου"}},
  {VXMSG_MAXIMUM, {"Maximum", "Massimo", "Maximum", "Máximo", "Maximum", "Máximo", "Μέγιστο"}},
  {VXMSG_MINIMUM, {"Minimum", "Minimo", "Minimum", "Mínimo", "Minimum", "Mínimo", "Ελάχιστο"}},
  {VXMSG_OPEN, {"Opening", "Apertura", "Öffnung", "Apertura", "Ouverture", "Abertura", "Άνοιγμα"}},
  {VXMSG_CLOSE, {"Closing", "Chiusura", "Schließung", "Cierre", "Fermeture", "Fechamento", "Κλείσιμο"}},
  {VXMSG_ROTATE, {"Rotate", "Ruota", "Drehen", "Rotar", "Pivoter", "Girar", "Περιστροφή"}},
  {VXMSG_FLIP, {"Flip", "Capovolgi", "Spiegeln", "Voltear", "Retourner", "Espelhar", "Αναστροφή"}},
  {VXMSG_FLIPHOR, {"Horizontal", "Orizzontale", "Horizontal", "Horizontal", "Horizontal", "Horizontal",
                   "Οριζόντια"}},
  {VXMSG_FLIPVER, {"Vertical", "Verticale", "Vertikal", "Vertical", "Vertical", "Vertical", "Κατακόρυφα"}},
  {VXMSG_FREQUENCYDOMAINIMAGE, {"Frequency domain image", "Immagine nel dominio della frequenza",
                                "Bild im Frequenzbereich", "Imagen en el dominio de la frecuencia",
                                "Image dans le domaine fréquentiel", "Imagem no domínio da frequência",
                                "Εικόνα πεδίου συχνοτήτων"}},
  {VXMSG_SELECTTHEREGIONTOCLEAR, {"Select the region to clean", "Seleziona la regione da pulire",
                                  "Zu löschenden Bereich auswählen", "Seleccione la región a limpiar",
                                  "Sélectionnez la zone à nettoyer", "Selecione a região a limpar",
                                  "Επιλέξτε την περιοχή για καθαρισμό"}},
  {VXMSG_CLEAR, {"Clear", "Pulisci", "Löschen", "Limpiar", "Effacer", "Limpar", "Καθαρισμός"}},
  {VXMSG_RESET, {"Reset", "Ripristina", "Zurücksetzen", "Reponer", "Ré-initialiser", "Reajustar",
                 "Επαναφορά"}},
};
// clang-format on

constexpr bool BuiltinWordsInOrder() {
  // Counts the position an entry should have; the first entry must be the word with value 0.
  int i = 0;
  for (const TBuiltinWord& w : kBuiltinWords) {
    // Position and word value must agree. If the first two entries changed places, the first would
    // carry value 1 where 0 is expected and the build would stop. A duplicated or skipped word
    // shows up the same way, at the first entry that is out of step.
    if (w.word != i++) return false;
    // A null pointer would be undefined behaviour when assigned to a std::string, and an empty
    // text would make a lookup fall back to English without notice. Null is tested first because
    // the second test reads through the pointer.
    for (const char* t : w.text)
      if (t == nullptr || *t == '\0') return false;
  }
  return true;
}
// The order check alone would accept a table whose last entries are missing, since it only looks
// at entries that exist. Together the two checks guarantee exactly one entry for each value from 0
// to kMsgWordCount - 1.
static_assert(std::size(kBuiltinWords) == kMsgWordCount, "one entry per word");
static_assert(BuiltinWordsInOrder(), "entries in word order, every text given");

// Takes the table as a parameter because it also runs while the shared table is still being built,
// when calling VXMessageTable() would re-enter its own initialisation. Each text goes to l × 87 +
// word: "Abbrechen" is column 2 of word 4 and lands at 2 × 87 + 4 = 178. Assigning replaces
// whatever the entry held, so it can run any number of times.
void InstallDefaults(TVXMessageTable& table) {
  for (const TBuiltinWord& w : kBuiltinWords)
    for (int l = 0; l < kBuiltinLanguages; ++l)
      table[VXMessageIndex(static_cast<TMsgLanguage>(msEnglish + l), w.word)] = w.text[l];
}

// An upper bound is needed even inside the table: word 87 in the first row would address index 87,
// which is the first word of the second row.
bool ValidWord(TMsgLanguageWords word) { return word >= 0 && word < kMsgWordCount; }
// Accepts the built-in rows and msUser, the rows that exist in the table. msSystem fails this
// test, so callers that support it must replace it with a real language beforehand.
bool ValidRow(TMsgLanguage language) { return language >= msEnglish && language <= msUser; }

// Folds only A to Z and leaves other bytes alone. Unlike std::tolower it does not depend on the C
// locale and is defined for negative char values, so a locale name is read the same way whatever
// locale the program has set.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Built on first use, so that a word asked for from another unit's start-up
// code already finds the defaults in place.
TVXMessageTable& VXMessageTable() {
  // The language runs this initialiser once, on the first call, and makes other threads that
  // arrive meanwhile wait for it. Later calls return the same object, so changes to entries last
  // until they are overwritten. The lambda fills a local table and returns it, which means no
  // caller can see a half-filled one.
  static TVXMessageTable table = [] {
    TVXMessageTable t;
    InstallDefaults(t);
    return t;
  }();
  return table;
}

// Binds to the same object that VXMessageTable() returns, not to a copy, so writes through either
// name are seen by both. If no other start-up code has asked for the table yet, this line is what
// builds it.
TVXMessageTable& vxMessages = VXMessageTable();

// On a first call the table is built with the defaults and then filled again, which is redundant
// but changes nothing.
void VXSetDefaultTranslationWords() { InstallDefaults(VXMessageTable()); }

void VXSetTranslationWord(TMsgLanguage language, TMsgLanguageWords word, const std::string& text) {
  // Both values must be checked before the index is computed, as the array access below does no
  // checking of its own. A rejected call leaves the table unchanged and reports nothing.
  if (!ValidRow(language) || !ValidWord(word)) return;
  // Storing an empty text does not blank a caption: vxmsg then shows the English entry. The
  // exception is the English row itself, where an empty entry leaves nothing to fall back on.
  VXMessageTable()[VXMessageIndex(language, word)] = text;
}

std::string vxmsg(TMsgLanguageWords word, TMsgLanguage language) {
  // There is no sensible substitute for an unknown word, whereas an unknown language is replaced
  // by English further down.
  if (!ValidWord(word)) return std::string();
  // Has to come before the row check, which would otherwise turn msSystem into English. The
  // environment is read again on each such call, so captions fetched before and after a change of
  // locale can differ.
  if (language == msSystem) language = VXSystemLanguage();
  // A value outside the rows is shown in English here, while VXSetTranslationWord ignores it.
  if (!ValidRow(language)) language = msEnglish;
  const TVXMessageTable& table = VXMessageTable();
  const std::string& text = table[VXMessageIndex(language, word)];
  // Both branches are table entries, and the result is a copy, so a caller's string stays as it is
  // when the entry is replaced later. If the English entry is empty too, the result is empty.
  return text.empty() ? table[VXMessageIndex(msEnglish, word)] : text;
}

// Cuts the name at its first separator, lower-cases what precedes it and compares that with the
// known codes. "pt_BR" becomes "pt" and gives msPortuguese; "C.UTF-8" becomes "c", matches nothing
// and gives msEnglish.
TMsgLanguage VXLocaleLanguage(std::string_view localeName) {
  std::string code;
  for (char c : localeName) {
    // Stopping at the first separator drops territory, encoding and modifier together. A name
    // without a separator is used whole, and an empty name leaves the code empty.
    if (c == '_' || c == '.' || c == '@' || c == '-') break;
    code += AsciiLower(c);
  }
  // English has no entry because it is the result when nothing matches. The codes must be lower
  // case, since the name is folded before the comparison.
  static constexpr struct {
    const char* code;
    TMsgLanguage language;
  } kCodes[] = {{"de", msGerman}, {"el", msGreek},  {"es", msSpanish},
                {"fr", msFrench}, {"it", msItalian}, {"pt", msPortuguese}};
  // Whole codes are compared, not prefixes, so a name such as "deu" is not taken for German.
  for (const auto& c : kCodes)
    if (code == c.code) return c.language;
  return msEnglish;
}

std::string VXSystemLocaleName() {
  // The order sets the priority, and the first usable value ends the search even if no built-in
  // language matches it. With LC_ALL set to "C" and LANG to "de_DE.UTF-8" the result is "C", hence
  // English.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so an empty LC_ALL lets LANG decide. The
    // return copies the characters into a std::string, which keeps the result independent of later
    // changes to the environment.
    if (value != nullptr && *value != '\0') return value;
  }
  // VXLocaleLanguage maps this empty name to msEnglish, so a system without locale settings gets
  // English captions.
  return std::string();
}

// Never yields msSystem or msUser, so vxmsg can use the result directly as a table row.
TMsgLanguage VXSystemLanguage() { return VXLocaleLanguage(VXSystemLocaleName()); }

}  // namespace vx
