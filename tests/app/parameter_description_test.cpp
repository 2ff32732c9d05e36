// The parameter description files: real files read through the profile-file layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NotAFile.h"
#include "ParameterDescription.h"
#include "ProfileFile.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// Each test writes its description files into its own TempDir. put returns the full path of the
// file it wrote.
class DescriptionFile : public ::testing::Test {
protected:
    fs::path put(const std::string& name, const std::string& text) {
        const fs::path file = dir / name;
        TempDir::writeFile(file, text);
        return file;
    }
    TempDir dir;
};

// A description with notes, an ECU list and three parameters, in the order word 3, byte 1, bits 7.
// The sections Hinweise and ECUListe are not parameters.
const char* const kPartsExample =
    "[Hinweise]\r\n"
    "1=First note\r\n"
    "2=Second note\r\n"
    "[ECUListe]\r\n"
    "1=841 302 117 0\r\n"
    "[3]\r\n"
    "WORD=1\r\n"
    "Faktor=0.5\r\n"
    "Einheit=bar\r\n"
    "Text=Pressure limit\r\n"
    "Text1=of the front axle\r\n"
    "Text2=----\r\n"
    "Text3=not shown\r\n"
    "[1]\r\n"
    "[7]\r\n"
    "Bit=x\r\n"
    "Text0l=off\r\n"
    "Text0h=on\r\n"
    "Text7h=kneeling\r\n";

TEST_F(DescriptionFile, TakesTheParametersInFileOrder) {
    // Written with a lower-case extension and read below with an upper-case one.
    put("10780100.pkd", kPartsExample);
    const std::optional<ParameterDescription> d = readParameterDescription(dir / "10780100.PKD");
    ASSERT_TRUE(d);
    // file is the name found on disk, and DiagnoseKennung is that name without its extension.
    EXPECT_EQ(d->file, dir / "10780100.pkd");
    EXPECT_EQ(d->DiagnoseKennung, "10780100");
    EXPECT_EQ(d->Hinweise, (std::vector<std::string>{"First note", "Second note"}));

    const _ParaKonf& k = d->ParaKonf;
    // The three parameters take four bytes: two for the word and one each for the byte and the
    // bits.
    ASSERT_EQ(k.AnzahlParameter(), 3);
    EXPECT_EQ(k.AnzahlBytes(), 4);
    const structParaInfo& word = k.Parameter[0];
    const structParaInfo& plain = k.Parameter[1];
    const structParaInfo& bits = k.Parameter[2];
    EXPECT_EQ((std::vector<int>{word.Nummer, plain.Nummer, bits.Nummer}), (std::vector<int>{3, 1, 7}));
    EXPECT_EQ((std::vector<int>{word.Art, plain.Art, bits.Art}),
              (std::vector<int>{ArtWord, ArtByte, ArtBits}));
    // Format is the number of decimals shown. A factor of 0.5 gives one, and the default factor of
    // 1 gives none.
    EXPECT_EQ((std::vector<int>{word.Format, plain.Format, bits.Format}), (std::vector<int>{1, 0, 0}));
    EXPECT_DOUBLE_EQ(word.Faktor, 0.5);
    EXPECT_DOUBLE_EQ(plain.Faktor, 1.0);
    EXPECT_EQ(word.Einheit, "bar");
    // The Text lines stop at the line of dashes, so neither Text2 nor Text3 is taken.
    EXPECT_EQ(word.Texte, (std::vector<std::string>{"Pressure limit", "of the front axle"}));
    EXPECT_TRUE(plain.Texte.empty());
    EXPECT_EQ(plain.Offset, 0);
    // Bit captions come in pairs, low then high. A caption missing from the file reads "---".
    EXPECT_EQ(bits.BitTexte[0], (std::array<std::string, 2>{"off", "on"}));
    EXPECT_EQ(bits.BitTexte[7], (std::array<std::string, 2>{"---", "kneeling"}));
    EXPECT_EQ(bits.BitTexte[3], (std::array<std::string, 2>{"---", "---"}));
}

TEST_F(DescriptionFile, IsFoundWithoutRegardToCaseAndNamedAsAskedFor) {
    put("1078A100.pkd", "[1]\r\n");
    const std::optional<ParameterDescription> d = readParameterDescription(dir / "1078a100.PKD");
    ASSERT_TRUE(d);
    // The file is named as it lies on disk, with its upper-case A, while the identification keeps
    // the case that was asked for.
    EXPECT_EQ(d->file, dir / "1078A100.pkd");
    EXPECT_EQ(d->DiagnoseKennung, "1078a100");
}

TEST_F(DescriptionFile, ReadsEachKeyByItsRule) {
    put("k.PKD",
        "[10]\r\nOffset=40\r\nEinheit=\xB0" "C\r\nText1=no Text before it\r\n"
        "[$1F]\r\nOffset=$28\r\nFaktor=0,5\r\nText=\r\nText1=after an empty line\r\n"
        "[12]\r\nOffset=none\r\nFaktor=0\r\nBit=\r\nWORD=yes\r\n"
        "[13]\r\nOffset=-5\r\nFaktor=-0.25\r\n"
        "[notes]\r\n[70000]\r\n[-1]\r\n[ 14 ]\r\n");
    // [$1F] is hex 31 and Offset=$28 is hex 40. [ 14 ] counts as 14 despite its blanks. [notes],
    // [70000] and [-1] are not numbers in 0..65535 and are skipped.
    const std::optional<ParameterDescription> d = readParameterDescription(dir / "k.PKD");
    ASSERT_TRUE(d);
    const std::vector<structParaInfo>& p = d->ParaKonf.Parameter;
    ASSERT_EQ(p.size(), 5u) << "names that are no number 0..65535 are skipped";
    EXPECT_EQ((std::vector<int>{p[0].Nummer, p[1].Nummer, p[2].Nummer, p[3].Nummer, p[4].Nummer}),
              (std::vector<int>{10, 31, 12, 13, 14}));
    // Offset=none reads as 0, and Offset=-5 keeps its sign.
    EXPECT_EQ((std::vector<int>{p[0].Offset, p[1].Offset, p[2].Offset, p[3].Offset}),
              (std::vector<int>{40, 40, 0, -5}));
    EXPECT_EQ(p[0].Einheit, "\xB0" "C") << "Windows-1252 bytes as they are";
    EXPECT_TRUE(p[0].Texte.empty()) << "the lines start with \"Text\"";
    EXPECT_EQ(p[1].Texte, (std::vector<std::string>{"", "after an empty line"}));
    EXPECT_DOUBLE_EQ(p[1].Faktor, 0.5) << "a plain decimal comma is the decimal point";
    EXPECT_EQ(p[1].Format, 1);
    // Faktor=0 cannot scale a value and is read as 1.
    EXPECT_DOUBLE_EQ(p[2].Faktor, 1.0);
    EXPECT_EQ(p[2].Art, ArtWord) << "an empty \"Bit\" is no bit key";
    EXPECT_DOUBLE_EQ(p[3].Faktor, -0.25);
    // -0.25 has two decimals, so its Format is 2.
    EXPECT_EQ(p[3].Format, 2);
}

// A parameter's keys are named without regard to case and may come in any order; of keys that
// differ only in case the first one counts, and of sections of the same number the first.
TEST_F(DescriptionFile, TakesTheFirstOfKeysThatDifferOnlyInCase) {
    // In parameter 5 each key appears twice in different case, and the first one wins: word=1 over
    // WORD=, FAKTOR=0.1 over faktor=2. The text lines are ordered by their number, not their place
    // in the file: text, TEXT1, Text2. Text01 and Text0 are not text lines, and bit captions are
    // ignored for a parameter that is not bits. Parameter 6 is bits because of bit=1. Text8l names
    // no bit, Text7l= gives an empty low caption, and Text= gives no lines. The second [5] section
    // is ignored.
    put("d.PKD",
        "[5]\r\nTEXT1=second\r\ntext=first\r\nText1=not this one\r\nFAKTOR=0.1\r\nfaktor=2\r\n"
        "word=1\r\nWORD=\r\nEINHEIT=mm\r\nEinheit=cm\r\nOFFSET=3\r\nOffset=9\r\nText2=third\r\n"
        "Text01=not a line\r\nText0=nor this\r\nText0l=no bit caption here\r\n"
        "[6]\r\nTEXT3H=high\r\nbit=1\r\nBit=\r\ntext3h=not this one\r\nText3L=low\r\nText8l=no such bit\r\n"
        "Text7l=\r\nText=no lines for bits\r\n"
        "[5]\r\nText=a later section of the same number\r\n");
    const std::optional<ParameterDescription> d = readParameterDescription(dir / "d.PKD");
    ASSERT_TRUE(d);
    const std::vector<structParaInfo>& p = d->ParaKonf.Parameter;
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].Nummer, 5);
    EXPECT_EQ(p[0].Art, ArtWord);
    EXPECT_DOUBLE_EQ(p[0].Faktor, 0.1);
    EXPECT_EQ(p[0].Format, 1);
    EXPECT_EQ(p[0].Offset, 3);
    EXPECT_EQ(p[0].Einheit, "mm");
    EXPECT_EQ(p[0].Texte, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(p[0].BitTexte[0], (std::array<std::string, 2>{"", ""})) << "captions only for bits";

    EXPECT_EQ(p[1].Art, ArtBits);
    EXPECT_TRUE(p[1].Texte.empty());
    EXPECT_EQ(p[1].BitTexte[3], (std::array<std::string, 2>{"low", "high"}));
    EXPECT_EQ(p[1].BitTexte[7], (std::array<std::string, 2>{"", "---"})) << "an empty caption is given";
    EXPECT_EQ(p[1].BitTexte[0], (std::array<std::string, 2>{"---", "---"}));
}

TEST_F(DescriptionFile, MissingOrUnreadableIsNotLoaded) {
    // A file that does not exist and a folder named like a description both read as no
    // description.
    EXPECT_FALSE(readParameterDescription(dir / "10780100.PKD"));
    fs::create_directory(dir / "folder.PKD");
    EXPECT_FALSE(readParameterDescription(dir / "folder.PKD"));
}

// A FIFO, a device or a file far too large (that starts as a description) is no description, and
// the picker lists what it cannot read with "?".
TEST_F(DescriptionFile, PathsThatAreNoFilesAreNotLoaded) {
    // Every entry that makeNotAFiles creates begins with a description that would otherwise load.
    for (const NotAFile& c : makeNotAFiles(dir.path(), "PKD", kPartsExample)) {
        SCOPED_TRACE(c.kind);
        EXPECT_FALSE(readParameterDescription(c.path));
    }
    std::vector<std::string> lines;
    // Of those entries the picker lists only the large file, as one "?" line carrying the whole
    // file name. The other entries are not listed at all.
    for (const ECU_PKD_Liste& entry : listParameterDescriptions(dir.path())) lines.push_back(pkdListLine(entry));
    EXPECT_EQ(lines, (std::vector<std::string>{"?   /   huge.PKD"}));
}

TEST_F(DescriptionFile, MoreThan500ParametersAreNotLoaded) {
    // Neither [Hinweise] nor [abc] counts toward the limit, so this text holds exactly 500
    // parameters.
    std::string text = "[Hinweise]\r\n1=x\r\n[abc]\r\n";
    for (int i = 1; i <= 500; ++i) text += "[" + std::to_string(i) + "]\r\n";
    put("full.PKD", text);
    const std::optional<ParameterDescription> full = readParameterDescription(dir / "full.PKD");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->ParaKonf.AnzahlParameter(), 500);
    // One more numbered section refuses the whole description instead of cutting it to 500.
    put("over.PKD", text + "[501]\r\n");
    EXPECT_FALSE(readParameterDescription(dir / "over.PKD"));
}

// The picker's list: every "*.PKD" of the folder, sorted without regard to case, one line per
// ECU its "ECUListe" names or one "?" line.
TEST_F(DescriptionFile, ThePickerListsEveryEcuOfEveryDescription) {
    put("B0700100.pkd", "[1]\r\n");
    put("a0700200.Pkd", "[ECUListe]\r\n1=841 302 101 0\r\n[1]\r\n");
    // The ECU list's section name is matched without regard to case, and its key names do not
    // matter. The ECUs keep their order in the file.
    put("10780100.PKD", "[eculiste]\r\nx=841 302 117 0\r\ny=841 302 116 0\r\nz=841 302 115 0\r\n");
    // Neither the .txt file nor the folder is listed, while the extensions .pkd, .Pkd and .PKD all
    // are.
    put("10780100.txt", "[ECUListe]\r\n1=not listed\r\n");
    fs::create_directory(dir / "folder.PKD");

    std::vector<std::string> lines;
    for (const ECU_PKD_Liste& entry : listParameterDescriptions(dir.path())) lines.push_back(pkdListLine(entry));
    // Sorted by name without regard to case: 10780100, a0700200, B0700100. A description without
    // an ECU list gives one "?" line with its name.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "841 302 117 0   /   10780100", "841 302 116 0   /   10780100",
                         "841 302 115 0   /   10780100", "841 302 101 0   /   a0700200",
                         "?   /   B0700100"}));
    // Datei keeps the file name as it lies on disk, extension included.
    EXPECT_EQ(listParameterDescriptions(dir.path())[3].Datei, "a0700200.Pkd");
    // A missing folder gives an empty list.
    EXPECT_TRUE(listParameterDescriptions(dir / "missing").empty());
}

// Factors and offsets written with a decimal comma are read as meant; a value that cannot be
// read so refuses the description, naming the key and its line.
TEST_F(DescriptionFile, ReadsDecimalCommasAsMeant) {
    put("c.PKD",
        "[Hinweise]\r\n1=Saved under a German locale\r\n"
        "[1]\r\nFaktor=0,5\r\nEinheit=bar\r\n"
        "[2]\r\nFaktor=-0,25\r\nOffset=40,0\r\n"
        "[3]\r\nOffset=40.0\r\nFaktor=1,5\r\n");
    // Offset=40,0 and Offset=40.0 both give 40, since a zero fraction is allowed in an offset. A
    // real fraction such as 2,5 or 2.5 is refused in the cases below.
    const std::optional<ParameterDescription> d = readParameterDescription(dir / "c.PKD");
    ASSERT_TRUE(d);
    const std::vector<structParaInfo>& p = d->ParaKonf.Parameter;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_DOUBLE_EQ(p[0].Faktor, 0.5);
    EXPECT_EQ(p[0].Format, 1);
    EXPECT_DOUBLE_EQ(p[1].Faktor, -0.25);
    EXPECT_EQ(p[1].Offset, 40);
    EXPECT_EQ(p[2].Offset, 40);
    EXPECT_DOUBLE_EQ(p[2].Faktor, 1.5);
}

// One refused description: the keys of section [2], together with the key, the value and the
// 1-based file line that the refusal must name.
struct RefusedCase {
    std::string name;
    std::string parameter;  // the keys of section [2], after "[1]\r\nFaktor=0.5\r\n"
    std::string key, value;
    int line;
};

class RefusedDescriptions : public DescriptionFile, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDescriptions, NameTheKeyAndItsLine) {
    const RefusedCase& c = GetParam();
    const fs::path file = put("r.PKD", "[Hinweise]\r\n1=note\r\n[1]\r\nFaktor=0.5\r\n[2]\r\nEinheit=bar\r\n" + c.parameter);
    std::optional<DescriptionRefusal> refusal;
    EXPECT_FALSE(readParameterDescription(file, &refusal));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->section, "2");
    EXPECT_EQ(refusal->key, c.key);
    EXPECT_EQ(refusal->value, c.value);
    EXPECT_EQ(refusal->line, c.line);
    // The message must carry the path, the line, the section, the key and the value in this form,
    // with no placeholder left unfilled.
    const std::string message = refusedDescriptionMessage(file, *refusal);
    EXPECT_NE(message.find(file.string() + ", line " + std::to_string(c.line) + ": [2] " + c.key + "=" + c.value),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find("%s"), std::string::npos);
    // Without the question for why, it is refused all the same.
    EXPECT_FALSE(readParameterDescription(file));
}

// In FirstOfTwo the key and the value are read without their surrounding blanks. Only the first
// Faktor is judged, so the readable FAKTOR=0.5 after it does not save the description. Each case
// is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedDescriptions,
    ::testing::Values(RefusedCase{"TwoCommas", "Faktor=0,5,1\r\n", "Faktor", "0,5,1", 7},
                      RefusedCase{"CommaAndPoint", "Text=x\r\nFaktor=1,000.5\r\n", "Faktor", "1,000.5", 8},
                      RefusedCase{"TrailingText", "faktor=0.5 bar\r\n", "faktor", "0.5 bar", 7},
                      RefusedCase{"BeyondEveryNumber", "Faktor=1e400\r\n", "Faktor", "1e400", 7},
                      RefusedCase{"OffsetWithAFraction", "Offset=2,5\r\n", "Offset", "2,5", 7},
                      RefusedCase{"OffsetWithAPointFraction", "OFFSET=2.5\r\n", "OFFSET", "2.5", 7},
                      RefusedCase{"OffsetWithTrailingText", "Offset=4x\r\n", "Offset", "4x", 7},
                      // The first of keys that differ in case is the one read, and named.
                      RefusedCase{"FirstOfTwo", "Text=x\r\n  Faktor = 0,5;\r\nFAKTOR=0.5\r\n", "Faktor", "0,5;", 8}),
    [](const auto& info) { return info.param.name; });

struct FactorCase {
    std::string text;
    double factor;
    int decimals;
};

class Factors : public ::testing::TestWithParam<FactorCase> {};

// parameterFactor turns the text into the factor, and an unreadable factor or one that cannot
// scale becomes 1. AnzeigeformatErmitteln gives the decimals shown for that factor. A description
// holding such a factor is refused instead, as RefusedDescriptions shows.
TEST_P(Factors, GiveTheirDecimals) {
    const double factor = parameterFactor(GetParam().text);
    EXPECT_DOUBLE_EQ(factor, GetParam().factor) << GetParam().text;
    EXPECT_EQ(AnzeigeformatErmitteln(factor), GetParam().decimals) << GetParam().text;
}

// For example, 0.29 times 100 falls just below 29 in binary, yet 0.29 gives two decimals, like
// 0.57 and 2.01, while 0.99999 and 1.99995 give three. Cases are named by their index, since texts
// such as "-0,25" cannot serve as test names.
INSTANTIATE_TEST_SUITE_P(
    Texts, Factors,
    ::testing::Values(FactorCase{"1", 1, 0}, FactorCase{"0.5", 0.5, 1}, FactorCase{"0.01", 0.01, 2},
                      FactorCase{"0.25", 0.25, 2}, FactorCase{"0.001", 0.001, 3},
                      FactorCase{"2", 2, 0}, FactorCase{"1.5", 1.5, 1}, FactorCase{"12.34", 12.34, 2},
                      // Finer than three decimals still shows three.
                      FactorCase{"0.0001", 0.0001, 3}, FactorCase{"0.0005", 0.0005, 3},
                      // A product just below a whole number by binary rounding counts as
                      // whole; a real fraction just below one does not.
                      FactorCase{"0.29", 0.29, 2}, FactorCase{"0.57", 0.57, 2},
                      FactorCase{"2.01", 2.01, 2},
                      FactorCase{"0.99999", 0.99999, 3}, FactorCase{"1.99995", 1.99995, 3},
                      FactorCase{"2.00005", 2.00005, 0},
                      // A negative factor takes the decimals of its size.
                      FactorCase{"-0.5", -0.5, 1}, FactorCase{"-3", -3, 0},
                      // Unreadable factors and those that cannot scale are 1.
                      FactorCase{"0.5x", 1, 0}, FactorCase{"", 1, 0}, FactorCase{"0", 1, 0},
                      FactorCase{"-0", 1, 0}, FactorCase{"1e400", 1, 0}, FactorCase{"inf", 1, 0},
                      FactorCase{"nan", 1, 0},
                      // A file saved under a German locale: one "," and no "." is the point.
                      FactorCase{"0,5", 0.5, 1}, FactorCase{"-0,25", -0.25, 2}, FactorCase{"2,", 2, 0},
                      FactorCase{"0,5,1", 1, 0}, FactorCase{"1,000.5", 1, 0}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
