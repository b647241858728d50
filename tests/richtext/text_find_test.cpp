/*
 * Checks FindPhrase, which returns the UTF-16 offset of the first match of a phrase inside [start,
 * start + length) of a text, or -1 when there is none. It also checks IsWordChar, which decides
 * where whole words end. The cases vary the FindWholeWord and FindMatchCase bits, word boundaries,
 * case folding and the clamping of the range.
 */
#include "richtext/text_find.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tomel::richtext {
namespace {

constexpr int kWord = FindWholeWord;
constexpr int kCase = FindMatchCase;
constexpr int kBoth = FindWholeWord | FindMatchCase;

// A `length` of -1 searches to the end of the text, and `expected` is the offset of the match or
// -1.
struct FindCase {
  const char* name;
  const char16_t* text;
  const char16_t* phrase;
  int start;
  int length;
  int options;
  int expected;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindPhraseTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindPhraseTest, FindsFirstMatchInRange) {
  const FindCase& c = GetParam();
  EXPECT_EQ(FindPhrase(QString::fromUtf16(c.text), QString::fromUtf16(c.phrase), c.start, c.length, c.options),
            c.expected);
}

// A whole-word hit is rejected when a word character touches either side, even a character outside
// the range, as "scat" shows. Underscore, digits, accents, combining marks and supplementary
// letters all count as word characters. A phrase edge that is not a word character needs no
// boundary. Folding maps one character to one, so ß does not match "ss". In "aaab", the failed try
// at 0 must not skip position 1, where "aab" starts.
INSTANTIATE_TEST_SUITE_P(
    Rules, FindPhraseTest,
    ::testing::Values(
        // Flag combinations over "The cat scattered Cats."
        FindCase{"NoFlagsFindsInsideWord", u"The scatter cat", u"cat", 0, -1, 0, 5},
        FindCase{"NoFlagsIgnoresCase", u"The CAT", u"cat", 0, -1, 0, 4},
        FindCase{"MatchCaseSkipsOtherCase", u"A Cat, a cat", u"cat", 0, -1, kCase, 9},
        FindCase{"MatchCaseNoHit", u"A CAT", u"cat", 0, -1, kCase, -1},
        FindCase{"WholeWordSkipsPartOfWord", u"scatter cats cat", u"cat", 0, -1, kWord, 13},
        FindCase{"WholeWordIgnoresCase", u"concat CAT", u"cat", 0, -1, kWord, 7},
        FindCase{"BothFlags", u"Cat cat CAT", u"CAT", 0, -1, kBoth, 8},
        FindCase{"BothFlagsNoHit", u"Cats CATS", u"CAT", 0, -1, kBoth, -1},
        // Word boundaries
        FindCase{"PunctuationSeparates", u"(cat).", u"cat", 0, -1, kWord, 1},
        FindCase{"UnderscoreJoins", u"my_cat cat_x", u"cat", 0, -1, kWord, -1},
        FindCase{"DigitsJoin", u"cat9 9cat", u"cat", 0, -1, kWord, -1},
        FindCase{"ParagraphSeparatorSeparates", u"a\u2029cat\u2029", u"cat", 0, -1, kWord, 2},
        FindCase{"AccentedLetterJoins", u"catá cat", u"cat", 0, -1, kWord, 5},
        FindCase{"CombiningMarkJoins", u"cat\u0301 cat", u"cat", 0, -1, kWord, 5},
        FindCase{"PhraseEdgePunctuationNeedsNoBoundary", u"cat.s", u"cat.", 0, -1, kWord, 0},
        FindCase{"PhraseWithSpaces", u"big cat bigcat", u"g cat", 0, -1, kWord, -1},
        FindCase{"BoundaryLooksOutsideRange", u"scat", u"cat", 1, 3, kWord, -1},
        // Case folding
        FindCase{"UmlautFolds", u"ÄRGER", u"ärger", 0, -1, 0, 0},
        FindCase{"FinalSigmaFolds", u"ΛΟΓΟΣ", u"λογος", 0, -1, 0, 0},
        FindCase{"SharpSIsNotSS", u"STRASSE", u"straße", 0, -1, 0, -1},
        FindCase{"SupplementaryLetterFolds", u"x\U00010400y", u"\U00010428", 0, -1, 0, 1},
        FindCase{"SupplementaryLetterIsWord", u"\U00010400cat cat", u"cat", 0, -1, kWord, 6},
        // Range edges
        FindCase{"StartAfterFirstHit", u"cat cat", u"cat", 1, -1, 0, 4},
        FindCase{"MatchEndingAtRangeEnd", u"xxcat", u"cat", 0, 5, 0, 2},
        FindCase{"MatchCrossingRangeEnd", u"xxcat", u"cat", 0, 4, 0, -1},
        FindCase{"MatchAtRangeStart", u"xxcat", u"cat", 2, 3, 0, 2},
        FindCase{"MatchBeforeRangeStart", u"catxx", u"cat", 1, 4, 0, -1},
        FindCase{"NegativeStartMeansZero", u"cat", u"cat", -5, -1, 0, 0},
        FindCase{"LengthPastEndMeansToEnd", u"xcat", u"cat", 1, 100, 0, 1},
        FindCase{"StartAtEnd", u"cat", u"cat", 3, -1, 0, -1},
        FindCase{"ZeroLength", u"cat", u"cat", 0, 0, 0, -1},
        FindCase{"EmptyPhrase", u"cat", u"", 0, -1, 0, -1},
        FindCase{"EmptyText", u"", u"cat", 0, -1, 0, -1},
        FindCase{"PhraseLongerThanText", u"ca", u"cat", 0, -1, 0, -1},
        FindCase{"OverlappingCandidates", u"aaab", u"aab", 0, -1, 0, 1},
        FindCase{"UnknownOptionBitsIgnored", u"Cat", u"cat", 0, -1, 0x100, 0}),
    [](const ::testing::TestParamInfo<FindCase>& p) { return std::string(p.param.name); });

// Letters of any script, digits and underscore are word characters. Spaces, punctuation, line and
// paragraph separators, the no-break space and U+FFFC are not. A failure prints the code unit.
TEST(IsWordCharTest, ClassifiesCharacters) {
  for (QChar c : QStringLiteral("aZ09_éßЖ漢")) EXPECT_TRUE(IsWordChar(c)) << int(c.unicode());
  for (QChar c : QStringLiteral(" .,-'\"\t!?\u2029\u2028\u00a0\ufffc")) EXPECT_FALSE(IsWordChar(c)) << int(c.unicode());
}

}  // namespace
}  // namespace tomel::richtext
