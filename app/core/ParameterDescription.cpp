#include "ParameterDescription.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <numeric>

#include "FaultTextFile.h"
#include "IniInteger.h"
#include "Numbers.h"
#include "ProfileFile.h"
#include "StringTable.h"
#include "Windows1252.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNotesSection = "Hinweise";
constexpr std::string_view kEcuListSection = "ECUListe";
constexpr std::string_view kEndOfTexts = "----";
constexpr std::string_view kNoBitText = "---";
constexpr int kMaxDecimals = 3;
// A fraction up to this size counts as none.
constexpr double kNoFraction = 0.0001;
// Binary rounding leaves a product of decimal steps (0.29 x 10 x 10) this far below the whole
// number it stands for; a fraction that close to 1 is none either. A real fraction such as the
// 0.99999 of 1.99999 is far larger.
constexpr double kRoundingNoise = 1e-9;

bool isParameterSection(std::string_view name) {
    return !equalsNoCase(name, kNotesSection) && !equalsNoCase(name, kEcuListSection);
}

std::optional<uint16_t> parameterNumber(std::string_view sectionName) {
    const std::optional<int32_t> number = parseIniInteger(sectionName);
    if (!number || *number < 0 || *number > UINT16_MAX) return std::nullopt;
    return static_cast<uint16_t>(*number);
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a key is `name` (given in lower case), without regard to case.
bool isKey(std::string_view key, std::string_view name) {
    if (key.size() != name.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (lowerAscii(key[i]) != name[i]) return false;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The line number of a description line's key after its "Text": 0 for nothing, n for n as
// std::to_string writes it (no leading zero, no sign), else nothing. Numbers beyond any
// section's length could never be reached and are not taken.
std::optional<uint32_t> descriptionLineNumber(std::string_view rest) {
    if (rest.empty()) return 0u;
    if (rest.size() > 9 || rest[0] == '0') return std::nullopt;
    uint32_t n = 0;
    for (char c : rest) {
        if (!isDigit(c)) return std::nullopt;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n;
}

// A parameter read from one walk over its section's keys. The walk gives the first key of each
// name only, the one a look-up of that name finds; its texts live only during the walk, so
// numbers are read and texts copied as they pass.
struct ParameterReader {
    explicit ParameterReader(structParaInfo& parameter) : p(parameter) {}

    structParaInfo& p;
    bool bits = false, word = false;  // a non-empty "Bit", "WORD"
    // The first key whose number cannot be read as meant, with its value.
    std::optional<std::pair<std::string, std::string>> unreadable;
    uint16_t bitTexts = 0;            // which of p.BitTexte were given: bit b's state s is 1 << (2b + s)
    // Description lines with their numbers, as met; put in order at the end.
    std::vector<std::pair<uint32_t, std::string>> lines;

    void take(std::string_view key, std::string_view value) {
        if (key.size() >= 4 && isKey(key.substr(0, 4), "text")) {
            const std::string_view rest = key.substr(4);
            if (rest.size() == 2 && rest[0] >= '0' && rest[0] <= '7') {
                const char state = lowerAscii(rest[1]);
                if (state == 'l' || state == 'h') {
                    const int b = rest[0] - '0', s = state == 'h';
                    p.BitTexte[b][s] = value;
                    bitTexts |= static_cast<uint16_t>(1u << (2 * b + s));
                    return;
                }
            }
            if (const std::optional<uint32_t> n = descriptionLineNumber(rest)) lines.emplace_back(*n, value);
            return;
        }
        switch (key.size()) {
        case 3:
            if (isKey(key, "bit")) bits = !value.empty();
            break;
        case 4:
            if (isKey(key, "word")) word = !value.empty();
            break;
        case 6:
            if (isKey(key, "faktor")) {
                if (descriptionNumber(value).unreadable) refuse(key, value);
                p.Faktor = parameterFactor(value);
            } else if (isKey(key, "offset")) {
                takeOffset(key, value);
            }
            break;
        case 7:
            if (isKey(key, "einheit")) p.Einheit = value;
            break;
        }
    }

    void refuse(std::string_view key, std::string_view value) {
        if (!unreadable) unreadable.emplace(key, value);
    }

    // An integer as the files hold them, else a whole decimal number ("40,0"); a fraction or a
    // text with digits that is no number refuses; a text without digits is 0.
    void takeOffset(std::string_view key, std::string_view value) {
        if (const std::optional<int32_t> offset = parseIniInteger(value)) {
            p.Offset = *offset;
            return;
        }
        const DescriptionNumber n = descriptionNumber(value);
        const bool whole = n.value && std::floor(*n.value) == *n.value &&
                           *n.value >= std::numeric_limits<int32_t>::min() &&
                           *n.value <= std::numeric_limits<int32_t>::max();
        if (whole)
            p.Offset = static_cast<int32_t>(*n.value);
        else if (n.value || n.unreadable)
            refuse(key, value);
    }

    // "Text", "Text1", "Text2", ... up to the first missing key or a line "----".
    void takeLines() {
        const auto byNumber = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(lines.begin(), lines.end(), byNumber)) std::sort(lines.begin(), lines.end(), byNumber);
        for (auto& [n, line] : lines) {
            if (n != p.Texte.size() || line == kEndOfTexts) break;
            p.Texte.push_back(std::move(line));
        }
    }

    void finish() {
        if (bits)
            p.Art = ArtBits;
        else if (word)
            p.Art = ArtWord;
        p.Format = AnzeigeformatErmitteln(p.Faktor);
        for (int b = 0; b < 8; ++b)
            for (int s = 0; s < 2; ++s) {
                std::string& text = p.BitTexte[b][s];
                if (p.Art != ArtBits)
                    text.clear();  // only a bit-coded parameter has captions
                else if (!(bitTexts & (1u << (2 * b + s))))
                    text = kNoBitText;
            }
        if (p.Art != ArtBits) takeLines();
    }
};

structParaInfo readParameter(const ProfileEdit& file, const std::string& section, uint16_t number,
                             std::optional<DescriptionRefusal>& refused) {
    structParaInfo p;
    p.Nummer = number;
    ParameterReader reader{p};
    file.forEachKey(section, [&reader](std::string_view key, std::string_view value) { reader.take(key, value); });
    reader.finish();
    if (reader.unreadable) refused = DescriptionRefusal{section, reader.unreadable->first, reader.unreadable->second, 0};
    return p;
}

std::string_view trimmedBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The line (from 1) of the first key of that name in the first section of that name, as the
// profile rules find it; 0 when not found. Only for the message of a refused description.
int keyLine(const fs::path& file, std::string_view section, std::string_view key) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    bool inSection = false, sectionSeen = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string_view text = trimmedBlanks(line);
        if (text.starts_with('[')) {
            const std::size_t close = text.find(']');
            if (close == std::string_view::npos) continue;
            if (inSection) return 0;
            inSection = !sectionSeen && equalsNoCase(trimmedBlanks(text.substr(1, close - 1)), section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        const std::size_t equals = text.find('=');
        if (inSection && equals != std::string_view::npos && equalsNoCase(trimmedBlanks(text.substr(0, equals)), key))
            return number;
    }
    return 0;
}

}  // namespace

uint16_t _ParaKonf::AnzahlBytes() const {
    return static_cast<uint16_t>(std::accumulate(
        Parameter.begin(), Parameter.end(), std::size_t{0},
        [](std::size_t sum, const structParaInfo& p) { return sum + p.bytes(); }));
}

DescriptionNumber descriptionNumber(std::string_view text) {
    const auto finite = [](std::optional<double> v) { return v && std::isfinite(*v) ? v : std::nullopt; };
    if (const std::optional<double> value = finite(numbers::parseDouble(text))) return {value, false};
    // A decimal comma is plain only alone: "1,000.5" or "0,5,1" could mean more than one number.
    if (std::count(text.begin(), text.end(), ',') == 1 && text.find('.') == std::string_view::npos) {
        std::string point(text);
        point[point.find(',')] = '.';
        if (const std::optional<double> value = finite(numbers::parseDouble(point))) return {value, false};
    }
    return {std::nullopt, std::any_of(text.begin(), text.end(), isDigit)};
}

double parameterFactor(std::string_view text) {
    const std::optional<double> factor = descriptionNumber(text).value;
    if (!factor || *factor == 0) return 1.0;
    return *factor;
}

std::string refusedDescriptionMessage(const fs::path& file, const DescriptionRefusal& refusal) {
    std::string where = windows1252FromUtf8(file.string());
    if (refusal.line > 0) where += ", line " + std::to_string(refusal.line);
    return messageWithText(kDescriptionRefusedText,
                           where + ": [" + refusal.section + "] " + refusal.key + "=" + refusal.value);
}

int AnzeigeformatErmitteln(double Faktor) {
    double f = std::fabs(Faktor);
    // Finer than the last decimal shown: as many decimals as are shown at all.
    if (f < std::pow(10.0, -kMaxDecimals)) return kMaxDecimals;
    int decimals = 0;
    for (; decimals < kMaxDecimals; ++decimals) {
        const double fraction = f - std::floor(f);
        if (fraction <= kNoFraction || 1 - fraction <= kRoundingNoise * std::max(1.0, f)) break;
        f *= 10;
    }
    return decimals;
}

std::string missingDescriptionMessage(const fs::path& lookedFor) {
    std::error_code error;
    fs::path shown = fs::absolute(lookedFor, error);
    if (error) shown = lookedFor;
    return LoadStr(kNoDescriptionText) + "\n\n" +
           messageWithSystemText(kDescriptionLookedForText, shown.lexically_normal().string());
}

std::optional<ParameterDescription> readParameterDescription(const fs::path& path,
                                                             std::optional<DescriptionRefusal>* refused) {
    if (refused) refused->reset();
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::optional<fs::path> found = findFileNoCase(folder, path.filename().string());
    if (!found) return std::nullopt;
    // One reading of the file for all its keys.
    const ProfileEdit file{ProfileFile(*found)};
    if (!file.readResult()) return std::nullopt;

    ParameterDescription description;
    description.file = *found;
    // The name asked for, not the one found: "1078a100.PKD" stays the ECU's identifier when the
    // file on disk is spelt "1078A100.pkd".
    description.DiagnoseKennung = path.stem().string();
    const std::vector<std::string> sections = file.sectionNames();
    description.ParaKonf.Parameter.reserve(std::min(sections.size(), kMaxParameters));
    for (const std::string& section : sections) {
        if (!isParameterSection(section)) continue;
        const std::optional<uint16_t> number = parameterNumber(section);
        if (!number) continue;
        if (description.ParaKonf.Parameter.size() == kMaxParameters) return std::nullopt;
        std::optional<DescriptionRefusal> refusal;
        description.ParaKonf.Parameter.push_back(readParameter(file, section, *number, refusal));
        if (refusal) {
            refusal->line = keyLine(*found, refusal->section, refusal->key);
            if (refused) *refused = std::move(refusal);
            return std::nullopt;
        }
    }
    file.forEachKey(kNotesSection,
                    [&](std::string_view, std::string_view value) { description.Hinweise.emplace_back(value); });
    return description;
}

namespace {

bool lessNoCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::vector<ECU_PKD_Liste> listParameterDescriptions(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        if (equalsNoCase(file.extension().string(), ".PKD") && it->is_regular_file(error))
            names.push_back(file.filename().string());
    }
    std::sort(names.begin(), names.end(), lessNoCase);

    std::vector<ECU_PKD_Liste> entries;
    for (const std::string& name : names) {
        const ProfileEdit file{ProfileFile(folder / name)};
        const std::vector<std::string> keys = file.keyNames(kEcuListSection);
        for (const std::string& key : keys)
            entries.push_back({name, file.readString(kEcuListSection, key)});
        if (keys.empty()) entries.push_back({name, "?"});
    }
    return entries;
}

std::string pkdListLine(const ECU_PKD_Liste& entry) {
    return entry.Steuergeraet + "   /   " + entry.Datei.substr(0, 8);
}
