// Guessing a page's language from its text, for hyphenation on paper: each language from a short
// paragraph, and no guess where the text is too short, mixed or not prose.
#include <gtest/gtest.h>

#include "output/LanguageGuess.h"
#include "vl/text.h"

namespace {

// The paragraphs tell the same story in seven languages, so the rows differ in language and hardly
// in subject, length or punctuation.
TEST(LanguageGuess, EachLanguageFromAShortParagraph) {
  // The expected language code and a UTF-8 text; the text is converted to wide characters before
  // the guess.
  struct Case {
    const char* language;
    const char* text;
  } cases[] = {
      {"en",
       "The harbour was closed for a week after the storm, and the boats that had been moored there were moved to "
       "the river. It is the first time this has happened since the town built the new wall, which was meant to "
       "keep the sea out."},
      {"de",
       "Der Hafen war nach dem Sturm eine Woche lang geschlossen, und die Boote, die dort lagen, wurden auf den "
       "Fluss gebracht. Es ist das erste Mal, dass so etwas passiert, seit die Stadt die neue Mauer gebaut hat, die "
       "das Meer abhalten sollte."},
      {"fr",
       "Le port est resté fermé pendant une semaine après la tempête, et les bateaux qui étaient amarrés ont été "
       "déplacés sur le fleuve. C'est la première fois que cela arrive depuis que la ville a construit le nouveau "
       "mur qui devait retenir la mer."},
      {"es",
       "El puerto estuvo cerrado durante una semana después de la tormenta, y los barcos que estaban amarrados "
       "fueron llevados al río. Es la primera vez que esto ocurre desde que la ciudad construyó el nuevo muro, que "
       "debía contener el mar."},
      {"it",
       "Il porto è rimasto chiuso per una settimana dopo la tempesta, e le barche che erano ormeggiate sono state "
       "spostate sul fiume. È la prima volta che succede da quando la città ha costruito il nuovo muro, che doveva "
       "tenere lontano il mare."},
      {"nl",
       "De haven was na de storm een week gesloten, en de boten die er lagen werden naar de rivier gebracht. Het is "
       "de eerste keer dat dit gebeurt sinds de stad de nieuwe muur heeft gebouwd, die de zee buiten moest houden."},
      {"pt",
       "O porto ficou fechado durante uma semana depois da tempestade, e os barcos que estavam ancorados foram "
       "levados para o rio. É a primeira vez que isto acontece desde que a cidade construiu o novo muro, que devia "
       "conter o mar."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(vl::ToUtf8(GuessLanguage(vl::FromUtf8(c.text))), c.language);
    // Capitals and line breaks do not change it.
    std::string upper = c.text;
    // Works byte by byte: in the default C locale toupper changes ASCII letters only, so the two
    // bytes of an accented letter stay intact and the result is still valid UTF-8. The cast to
    // unsigned char is needed because toupper is undefined for negative values other than EOF.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The capitals are followed by the original text, so one guess has to count both spellings as
    // the same language. "Der Hafen" for instance is seen as "DER HAFEN" and, after a blank line,
    // as "Der Hafen" again.
    EXPECT_EQ(vl::ToUtf8(GuessLanguage(vl::FromUtf8(upper + "\n\n" + c.text))), c.language);
  }
}

// An unsure guess has to come back as an empty string, never as a default language, so that the
// caller can tell it from a real answer.
TEST(LanguageGuess, NoGuessWhenUnsure) {
  // Neighbouring literals join into one text and only a comma starts the next case. The five cases
  // are empty, too short, half English and half German, program code, and a language outside the
  // seven above.
  const char* cases[] = {
      "",
      "The harbour and the storm.",  // too short to tell
      "Der Hafen war nach dem Sturm eine Woche lang geschlossen, und die Boote wurden gebracht. "
      "The harbour was closed for a week after the storm, and the boats were moved to the river.",  // half and half
      "int main() { return compute(x, y) + 42; } for (i = 0; i < n; ++i) sum += values[i] * weights[i]; "
      "printf(result); exit(status); malloc(size); free(buffer); memcpy(target, source, length);",
      "Kauppa avattiin uudelleen myrskyn jälkeen, ja veneet siirrettiin joelle odottamaan parempaa säätä "
      "koko viikoksi ennen kuin satama voitiin taas käyttää normaalisti kaikille kalastajille kylässä.",  // none of
                                                                                                          // ours
  };
  // The text itself is printed on failure, since these cases carry no name.
  for (const char* text : cases) EXPECT_EQ(GuessLanguage(vl::FromUtf8(text)), L"") << text;
}

}  // namespace
