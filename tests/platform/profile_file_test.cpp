/*
 * Exercises ProfileFile, which reads and writes sectioned key=value text the way the Windows
 * profile functions do, and ProfileEdit, which reads one snapshot, records changes and writes them
 * only at commit. Every ProfileFile call opens the file anew, so tests mix raw bytes written
 * through put() with API calls and then compare exact bytes. Each write returns a
 * ProfileWriteResult that carries an errno and a message. Failure tests check that the original
 * bytes and the folder listing stay as they were. Later groups cover paths that are not regular
 * files, temporary files left by writers that died, and file names up to the 255-byte limit.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NotAFile.h"
#include "ProfileFile.h"
#include "ReadOnlyFile.h"
#include "RunAsNobody.h"
#include "TempDir.h"
#include "UserRegistry.h"

namespace fs = std::filesystem;

namespace {

// Uses lstat, so for a symbolic link it reports the link's own bits. The mask keeps permission,
// setuid, setgid and sticky bits and drops the file type. EXPECT is used because ASSERT cannot
// return a value; on failure `st` stays zeroed and 0 is returned.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// A sorted set of bare names. Comparing it before and after an operation shows that no temporary
// or stray entry was left behind.
std::set<std::string> folderEntries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Both sides of a byte comparison go through TempDir::visible, so equal bytes still compare equal.
std::string visible(const std::string& bytes) {
    return TempDir::visible(bytes);
}

// Each test gets a fresh temporary folder and a ProfileFile aimed at test.ini inside it. The file
// does not exist until a test writes it.
class ProfileFileTest : public ::testing::Test {
  protected:
    fs::path file() const { return dir / "test.ini"; }
    // Writes raw bytes without going through ProfileFile, so tests can set up layouts the API
    // would never produce.
    void put(const std::string& bytes) const { TempDir::writeFile(file(), bytes); }
    std::string bytes() const { return TempDir::readFile(file()); }

    // Must stay declared before `ini`: members are built in declaration order, and `ini`'s
    // initializer reads `dir`.
    TempDir dir;
    ProfileFile ini{dir / "test.ini"};
};

// ---- names ---------------------------------------------------------------------------------

TEST_F(ProfileFileTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
    ASSERT_TRUE(ini.writeString("Optionen", "AutoStart", "1"));
    // Names that differ only in case address the existing entry. Only the value changes, and the
    // first spelling of both names stays in the file.
    ASSERT_TRUE(ini.writeString("OPTIONEN", "autostart", "0"));

    EXPECT_EQ(bytes(), "[Optionen]\r\nAutoStart=0\r\n");
    EXPECT_EQ(ini.readString("optionen", "AUTOSTART"), "0");
    EXPECT_EQ(ini.sectionNames(), std::vector<std::string>{"Optionen"});
    EXPECT_EQ(ini.keyNames("OPTIONEN"), std::vector<std::string>{"AutoStart"});
    EXPECT_TRUE(ini.hasSection("optionEN"));
}

// Only A–Z and a–z are folded. "[" (0x5B) and "{" (0x7B) differ by 0x20, as upper and lower
// letters do, and still do not match. The same holds for the 8-bit pair 0xC4 and 0xE4.
TEST(EqualsNoCaseTest, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(equalsNoCase("Optionen", "OPTIONEN"));
    EXPECT_TRUE(equalsNoCase("X-Position", "x-position"));
    EXPECT_FALSE(equalsNoCase("Optionen", "Option"));
    EXPECT_FALSE(equalsNoCase("a", "b"));
    EXPECT_FALSE(equalsNoCase("[", "{"));  // 0x5B vs 0x7B: not letters
    EXPECT_FALSE(equalsNoCase("\xC4", "\xE4"));
    EXPECT_TRUE(equalsNoCase("", ""));
}

// ---- reading -------------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    // std::nullopt means the key must read as absent, not as an empty value.
    std::optional<std::string> expected;
};

// Each case replaces the whole file and looks up one key. The rules shown: blanks and tabs around
// names and values are trimmed, and the first of duplicate keys or sections wins. A later section
// with a duplicate name is ignored entirely, so its keys are never found. Lines starting with ';'
// and lines without '=' are no keys, and text after a header's ']' is tolerated.
TEST_F(ProfileFileTest, ReadsValuesAsWindowsDoes) {
    const ReadCase cases[] = {
        {"CRLF", "[A]\r\nk=v\r\n", "A", "k", "v"},
        {"LF only", "[A]\nk=v\nz=2\n", "A", "k", "v"},
        {"mixed line ends", "[A]\r\nx=1\nk=v\r\n[B]\nk=w\n", "B", "k", "w"},
        {"no final newline", "[A]\r\nk=v", "A", "k", "v"},
        {"cut short CRLF at the end", "[A]\r\nk=v\r", "A", "k", "v"},
        {"blanks and tabs trimmed", "  [ A ]\t\r\n\t k \t=\t v w \t\r\n", "A", "k", "v w"},
        {"names looked up trimmed", "[A]\r\nk=v\r\n", " A\t", "\tk ", "v"},
        {"case of section and key", "[Optionen]\nAutoStart=1\n", "OPTIONEN", "autostart", "1"},
        {"value holds '=' and ';'", "[A]\nk=a=b ; c;d\n", "A", "k", "a=b ; c;d"},
        {"empty value is present", "[A]\nk=\n", "A", "k", ""},
        {"first duplicate key wins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
        {"first duplicate section wins", "[A]\nk=1\n[B]\n[a]\nk=2\n", "a", "k", "1"},
        {"only the first duplicate section counts", "[A]\nx=1\n[a]\nk=2\n", "A", "k", std::nullopt},
        {"key in another section", "[A]\n[B]\nk=1\n", "A", "k", std::nullopt},
        {"key before any section", "k=1\n[A]\n", "A", "k", std::nullopt},
        {"comment line", "[A]\n;k=1\n  ; k=2\n", "A", "k", std::nullopt},
        {"line without '='", "[A]\nk\n", "A", "k", std::nullopt},
        {"header without ']'", "[A\nk=1\n", "A", "k", std::nullopt},
        {"text after the header", "[A] ; main\nk=1\n", "A", "k", "1"},
        {"8-bit bytes", "[\xC4rger]\n\xFC\x62=\xE4\xDF\n", "\xC4rger", "\xFC\x62", "\xE4\xDF"},
        {"8-bit letters are not folded", "[A]\n\xE4=1\n", "A", "\xC4", std::nullopt},
        {"missing section", "[A]\nk=1\n", "B", "k", std::nullopt},
        {"empty file", "", "A", "k", std::nullopt},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.content);
        EXPECT_EQ(ini.value(c.section, c.key), c.expected);
        // The default is returned only when the key is missing. The "empty value is present" case
        // therefore yields "", not "DEF".
        EXPECT_EQ(ini.readString(c.section, c.key, "DEF"), c.expected.value_or("DEF"));
    }
}

TEST_F(ProfileFileTest, MissingFileReadsAsEmpty) {
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(ini.value("A", "k"), std::nullopt);
    EXPECT_EQ(ini.readString("A", "k", "def"), "def");
    EXPECT_EQ(ini.readInt("A", "k", 42), 42);
    EXPECT_TRUE(ini.sectionNames().empty());
    EXPECT_TRUE(ini.keyNames("A").empty());
    EXPECT_FALSE(ini.hasSection("A"));

    // A folder in the file's place cannot be read either.
    ProfileFile folder(dir.path());
    EXPECT_EQ(folder.readString("A", "k", "def"), "def");
}

TEST_F(ProfileFileTest, UnreadableFileReadsAsEmpty) {
    // Root bypasses permission bits, so the file would still be readable and the test would prove
    // nothing.
    if (runningAsRoot()) GTEST_SKIP() << "root reads files whatever their mode";
    put("[A]\r\nk=1\r\n");
    // Leaves only the owner write bit (0200): the file exists but cannot be opened for reading.
    fs::permissions(file(), fs::perms::owner_write);
    EXPECT_TRUE(ini.exists());
    EXPECT_EQ(ini.readString("A", "k", "def"), "def");
    EXPECT_TRUE(ini.sectionNames().empty());
}

// Two objects on one path share no cache. Each sees writes by the other and raw changes made
// through put(), and after removal exists() turns false and reads come back empty.
TEST_F(ProfileFileTest, EveryReadSeesTheFileAsItIsNow) {
    ProfileFile other(file());
    ASSERT_TRUE(ini.writeString("A", "k", "1"));
    EXPECT_EQ(other.readString("A", "k"), "1");

    put("[A]\nk=2\n[B]\n");
    EXPECT_EQ(ini.readString("A", "k"), "2");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"A", "B"}));

    ASSERT_TRUE(other.writeString("A", "k", "3"));
    EXPECT_EQ(ini.readString("A", "k"), "3");

    fs::remove(file());
    EXPECT_EQ(ini.value("A", "k"), std::nullopt);
    EXPECT_FALSE(ini.exists());
}

TEST_F(ProfileFileTest, LongValuesAndKeyListsAreReadWhole) {
    std::string longValue;
    // Appends digits 0–9 cyclically until the value reaches 5000 characters. The "=end" appended
    // after that checks that an '=' inside a value survives.
    for (int i = 0; longValue.size() < 5000; ++i) longValue += std::to_string(i % 10);
    longValue += "=end";
    std::string content = "[A]\r\nlong=" + longValue + "\r\n[Many]\r\n";
    std::vector<std::string> keys;
    size_t listBytes = 0;
    // Each key name counts with one extra separator byte. For example "Key_Number_0" adds 13. Keys
    // are added until the total passes 20000 bytes, so the name list cannot fit a buffer of that
    // size.
    for (int i = 0; listBytes <= 20000; ++i) {
        keys.push_back("Key_Number_" + std::to_string(i));
        listBytes += keys.back().size() + 1;
        content += keys.back() + "=" + std::to_string(i) + "\r\n";
    }
    put(content);

    EXPECT_EQ(ini.readString("A", "long"), longValue);
    EXPECT_EQ(ini.keyNames("Many"), keys);
    // The last key was written with its own index as value, which is keys.size() - 1.
    EXPECT_EQ(ini.readString("Many", keys.back()), std::to_string(keys.size() - 1));

    // And a long value written reads back whole.
    std::string written(10000, 'x');
    ASSERT_TRUE(ini.writeString("B", "long", written));
    EXPECT_EQ(ini.readString("B", "long"), written);
}

struct IntCase {
    // Every other value is written as `k=<stored>` in section A.
    const char* stored;  // nullptr: key missing
    int expected;
};

// readInt skips leading blanks, takes an optional sign that must directly precede the digits, and
// reads decimal digits up to the first other character. " 7x" gives 7. "0x1F" gives 0, because
// parsing stops at the 'x' after the 0. "- 3" gives 0. No digits gives 0. An empty or missing
// value gives the default. Values past the int range are clamped to INT_MAX or INT_MIN.
TEST_F(ProfileFileTest, ReadIntTakesTheLeadingDecimalNumber) {
    const int def = 99;
    const IntCase cases[] = {
        {"12", 12},
        {"-3", -3},
        {"+4", 4},
        {" 7x", 7},
        {"x", 0},
        {"-", 0},
        {"- 3", 0},
        {"0x1F", 0},
        {"007", 7},
        {"", def},  // an empty value counts as missing
        {nullptr, def},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"99999999999", INT_MAX},  // out of range stops at the limit
        {"-99999999999", INT_MIN},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.stored ? std::string("\"") + c.stored + "\"" : "missing");
        // In the missing case another key is written, so section A exists and only `k` is absent.
        put(c.stored ? std::string("[A]\r\nk=") + c.stored + "\r\n" : "[A]\r\nother=1\r\n");
        EXPECT_EQ(ini.readInt("A", "k", def), c.expected);
    }
}

TEST_F(ProfileFileTest, WriteIntWritesDecimal) {
    ASSERT_TRUE(ini.writeInt("A", "neg", -42));
    // writeInt accepts 5000000000, which is beyond int, and writes it in full decimal. Only the
    // negative value is read back, since readInt would clamp the large one.
    ASSERT_TRUE(ini.writeInt("A", "big", 5000000000LL));
    EXPECT_EQ(bytes(), "[A]\r\nneg=-42\r\nbig=5000000000\r\n");
    EXPECT_EQ(ini.readInt("A", "neg", 0), -42);
}

TEST_F(ProfileFileTest, ListsNamesInFileOrderWithoutDuplicates) {
    // The key before any header, the duplicate X, the commented y and the later [a] and [B]
    // sections test which names get listed.
    put("k=0\r\n[A]\r\nx=1\r\nX=2\r\n; y=0\r\ny=3\r\n[b]\r\nq=1\r\n[a]\r\nz=1\r\n[B]\r\n[C]\r\n");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"A", "b", "C"}));
    // Only the first [A] counts. X repeats x, and "; y=0" is a comment, so the list is x, y. The
    // later [a] section's z is not included.
    EXPECT_EQ(ini.keyNames("a"), (std::vector<std::string>{"x", "y"}));
    // The section named "[b]" supplies q. The later "[B]" is an empty duplicate and adds nothing.
    EXPECT_EQ(ini.keyNames("B"), std::vector<std::string>{"q"});
    EXPECT_TRUE(ini.keyNames("C").empty());
    EXPECT_TRUE(ini.keyNames("D").empty());
    EXPECT_TRUE(ini.hasSection("c"));
    EXPECT_FALSE(ini.hasSection("D"));
}

// Files with many sections and many keys per section are read by the same rules as small ones:
// first of duplicate sections and keys wins, names compare without case and keep their first
// spelling, blanks around names and values do not count, comments are no keys.
class ProfileFileSizeTest : public ::testing::TestWithParam<int> {
  protected:
    // `count` sections S0.. with `count` keys K0.. each (value v<s>.<k>), every key then again in
    // lower case with another value and as a comment, and every section again in lower case.
    static std::string text(int count) {
        // The orphan key lies before any header and must never be found.
        std::string t = "orphan=before any section\r\n";
        for (int pass = 0; pass < 2; ++pass) {
            for (int s = 0; s < count; ++s) {
                // Pass 0 writes headers padded with blanks ("[ S0 ]"). Pass 1 repeats every
                // section in lower case with LF line ends, and those repeats must be ignored. With
                // count 3 the text has 1 + 2 × 3 × (1 + 3 + 6) = 61 lines.
                t += pass == 0 ? "[ S" + std::to_string(s) + " ]\r\n" : "[s" + std::to_string(s) + "]\n";
                for (int k = 0; k < count; ++k)
                    t += " K" + std::to_string(k) + " = v" + std::to_string(s) + "." + std::to_string(k) +
                         (pass ? "x" : "") + "\t\r\n";
                // After the real keys come a lower-case repeat of each with value "later" and a
                // commented copy of each. Neither may change a value or add a name.
                for (int k = 0; k < count; ++k)
                    t += "k" + std::to_string(k) + "=later\n;K" + std::to_string(k) + "=comment\r\n";
            }
        }
        return t;
    }
    TempDir dir;
};

// The expected value of key Kk in section Ss is always "v<s>.<k>" from pass 0.
TEST_P(ProfileFileSizeTest, ReadsEveryKeyAsTheRulesSay) {
    const int count = GetParam();
    const fs::path path = dir / "many.ini";
    TempDir::writeFile(path, text(count));
    std::vector<std::string> sections, keys;
    for (int i = 0; i < count; ++i) {
        sections.push_back("S" + std::to_string(i));
        keys.push_back("K" + std::to_string(i));
    }
    // Every section and key through an edit; a few through the file, which reads at each call.
    const ProfileEdit edit{ProfileFile(path)};
    const ProfileFile file(path);
    const std::vector<int> all = [&] {
        std::vector<int> v;
        for (int i = 0; i < count; ++i) v.push_back(i);
        return v;
    }();
    const std::vector<int> few{0, 1, count - 1};
    // Both readers are used through the shared ProfileAccess interface, so the same checks cover
    // the snapshot path and the read-per-call path.
    for (const auto& [reader, which] : {std::pair<const ProfileAccess*, const std::vector<int>*>{&edit, &all},
                                        std::pair<const ProfileAccess*, const std::vector<int>*>{&file, &few}}) {
        EXPECT_EQ(reader->sectionNames(), sections);
        for (int s : *which) {
            // Odd-numbered sections are looked up in lower case, which must still find the first,
            // upper-case section.
            const std::string section = (s % 2 ? "s" : "S") + std::to_string(s);
            EXPECT_EQ(reader->keyNames(section), keys) << section;
            std::vector<std::string> walked;
            reader->forEachKey(section, [&](std::string_view key, std::string_view value) {
                walked.emplace_back(key);
                // Every pair passed by forEachKey must agree with a direct lookup of that key.
                EXPECT_EQ(value, reader->value(section, key)) << section << " " << key;
            });
            EXPECT_EQ(walked, keys) << section;
            for (int k : *which) {
                // Odd keys are looked up with a leading blank and in lower case. Trimming and case
                // folding must still give the pass 0 value.
                const std::string key = (k % 2 ? " k" : "K") + std::to_string(k);
                EXPECT_EQ(reader->value(section, key), "v" + std::to_string(s) + "." + std::to_string(k))
                    << section << " " << key;
            }
            // K<count> lies just past the last key written. The orphan line belongs to no section.
            EXPECT_EQ(reader->value(section, "K" + std::to_string(count)), std::nullopt);
            EXPECT_EQ(reader->value(section, "orphan"), std::nullopt);
            EXPECT_TRUE(reader->hasSection(section));
        }
        EXPECT_FALSE(reader->hasSection("S" + std::to_string(count)));
        EXPECT_EQ(reader->value("S" + std::to_string(count), "K0"), std::nullopt);
    }
}

// Below and above the number of names that are still compared one by one.
INSTANTIATE_TEST_SUITE_P(Sizes, ProfileFileSizeTest, ::testing::Values(3, 40));

// ---- writing -------------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    std::string value;
    // The full file contents after the write, line ends included.
    std::string after;  // exact bytes
};

// A new key goes after the last key of its section, ahead of trailing blank and comment lines. A
// final line without a newline gets CRLF before anything is appended. Only the changed line is
// rebuilt, as "key=value" with CRLF; every other line keeps its bytes, padding and LF line ends.
TEST_F(ProfileFileTest, WritesChangeOnlyWhatIsAsked) {
    const WriteCase cases[] = {
        {"new key at the end of its section, other sections follow", "[A]\r\na=1\r\n[B]\r\nb=2\r\n",
         "A", "c", "3", "[A]\r\na=1\r\nc=3\r\n[B]\r\nb=2\r\n"},
        {"new key before trailing blank and comment lines",
         "[A]\r\na=1\r\n\r\n; about B\r\n[B]\r\n", "A", "c", "3",
         "[A]\r\na=1\r\nc=3\r\n\r\n; about B\r\n[B]\r\n"},
        {"new key in an empty section", "[A]\r\n[B]\r\nb=2\r\n", "a", "c", "3",
         "[A]\r\nc=3\r\n[B]\r\nb=2\r\n"},
        {"new key after a last line without newline", "[A]\r\na=1", "A", "c", "3",
         "[A]\r\na=1\r\nc=3\r\n"},
        {"new section at the end", "[A]\r\na=1\r\n", "B", "b", "2", "[A]\r\na=1\r\n[B]\r\nb=2\r\n"},
        {"new section after a last line without newline", "; only a comment", "B", "b", "2",
         "; only a comment\r\n[B]\r\nb=2\r\n"},
        {"new section into an empty file", "", "B", "b", "2", "[B]\r\nb=2\r\n"},
        {"keys before any section are left alone", "a=0\r\n[A]\r\n", "A", "a", "1",
         "a=0\r\n[A]\r\na=1\r\n"},
        {"first duplicate key is changed", "[A]\r\nk=1\r\nk=2\r\n", "A", "K", "3",
         "[A]\r\nk=3\r\nk=2\r\n"},
        {"first duplicate section is changed", "[A]\r\nk=1\r\n[B]\r\n[a]\r\nk=2\r\n", "A", "k", "3",
         "[A]\r\nk=3\r\n[B]\r\n[a]\r\nk=2\r\n"},
        {"new key goes to the first duplicate section", "[A]\r\n[B]\r\n[a]\r\nx=1\r\n", "a", "x",
         "5", "[A]\r\nx=5\r\n[B]\r\n[a]\r\nx=1\r\n"},
        {"names and value trimmed", "", " A\t", "\tk ", " v w\t", "[A]\r\nk=v w\r\n"},
        {"changed line rewritten, others byte for byte",
         "; head\r\n[A]  \r\n; note\r\n  a = 1 \r\nb =\t2\r\n", "A", "a", "5",
         "; head\r\n[A]  \r\n; note\r\na=5\r\nb =\t2\r\n"},
        {"LF lines that are not changed keep their LF", "[A]\na=1\n[B]\nb=2\n", "A", "a", "9",
         "[A]\na=9\r\n[B]\nb=2\n"},
        {"value with '=' and ';'", "[A]\r\n", "A", "k", "a=b;c ; d", "[A]\r\nk=a=b;c ; d\r\n"},
        {"empty value", "[A]\r\nk=1\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
        {"8-bit bytes round-trip", "[\xC4rger]\r\n\xFC=\xE4\r\nx=1\r\n", "\xC4rger", "x",
         "\xDF\xE4", "[\xC4rger]\r\n\xFC=\xE4\r\nx=\xDF\xE4\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.before);
        // On success the result converts to true, carries error 0 and an empty message.
        ProfileWriteResult r = ini.writeString(c.section, c.key, c.value);
        EXPECT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(r.error, 0);
        EXPECT_TRUE(r.message.empty());
        EXPECT_EQ(visible(bytes()), visible(c.after));
    }
}

TEST_F(ProfileFileTest, WriteCreatesAMissingFileWithTheUsualMode) {
    // umask cannot be read without setting it, so it is set to 0 and the old mask is put back at
    // once.
    mode_t mask = ::umask(0);
    ::umask(mask);

    ProfileWriteResult r = ini.writeString("Optionen", "Vollbild", "1");
    ASSERT_TRUE(r) << r.message;
    ASSERT_TRUE(ini.exists());
    EXPECT_EQ(bytes(), "[Optionen]\r\nVollbild=1\r\n");
    // A new file gets 0666 minus the umask. For example, umask 022 gives 0644.
    EXPECT_EQ(modeOf(file()), mode_t(0666 & ~mask));
    // No temporary file may be left next to the new file.
    EXPECT_EQ(folderEntries(dir.path()), std::set<std::string>{"test.ini"});
}

TEST_F(ProfileFileTest, RewriteKeepsThePermissionBits) {
    put("[A]\r\nk=1\r\n");
    // 0640 differs from what a new file would get under the usual umask. Seeing it again after the
    // rewrite shows the mode is kept.
    fs::permissions(file(), fs::perms(0640));
    ASSERT_TRUE(ini.writeString("A", "k", "2"));
    EXPECT_EQ(bytes(), "[A]\r\nk=2\r\n");
    EXPECT_EQ(modeOf(file()), mode_t(0640));
}

TEST_F(ProfileFileTest, RewriteKeepsTheOwner) {
    // chown to another user needs root. 65534 is only a uid and gid other than the caller's.
    if (!runningAsRoot()) GTEST_SKIP() << "only root may give a file to another user";
    put("[A]\r\nk=1\r\n");
    ASSERT_EQ(::chown(file().c_str(), 65534, 65534), 0);
    ASSERT_TRUE(ini.writeString("A", "k", "2"));
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_t(65534));
    EXPECT_EQ(st.st_gid, gid_t(65534));
}

TEST_F(ProfileFileTest, WritesThroughSymbolicLinks) {
    fs::create_directory(dir / "real");
    TempDir::writeFile(dir / "real" / "target.ini", "[A]\r\nk=1\r\n");
    // A relative target resolves against the link's folder, dir/real/target.ini.
    fs::create_symlink("real/target.ini", dir / "link.ini");  // relative to the link's folder
    ProfileFile viaLink(dir / "link.ini");

    ASSERT_TRUE(viaLink.writeString("A", "k", "2"));
    // The write must go through the link to its target: the link stays a link and is not replaced
    // by a regular file.
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(TempDir::readFile(dir / "real" / "target.ini"), "[A]\r\nk=2\r\n");
    EXPECT_EQ(viaLink.readString("A", "k"), "2");

    // A link whose target does not exist yet creates the target.
    fs::create_symlink("real/new.ini", dir / "dangling.ini");
    ProfileFile dangling(dir / "dangling.ini");
    // Writing through a dangling link creates the file the link points at.
    ASSERT_TRUE(dangling.writeString("B", "x", "1"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.ini"));
    EXPECT_EQ(TempDir::readFile(dir / "real" / "new.ini"), "[B]\r\nx=1\r\n");
}

// Two threads each write 40 distinct keys to one path through their own ProfileFile. All 80 keys
// must remain, so no read-modify-write may overwrite another thread's result.
TEST_F(ProfileFileTest, WritersInThreadsLoseNoChange) {
    const int perThread = 40;
    auto writer = [&](const std::string& prefix) {
        ProfileFile own(file());
        for (int i = 0; i < perThread; ++i)
            EXPECT_TRUE(own.writeInt("S", prefix + std::to_string(i), i));
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    EXPECT_EQ(ini.keyNames("S").size(), size_t(2 * perThread));
    // b39 is the last key thread b writes.
    EXPECT_EQ(ini.readInt("S", "b39", -1), 39);
}

// ---- deleting ------------------------------------------------------------------------------

struct DeleteCase {
    const char* name;
    std::string before;
    const char* section;
    // Either a key is removed from the section, or the whole section when `key` is null.
    const char* key;  // nullptr: delete the section
    std::string after;
};

// deleteKey removes every line of the key within its section, whatever the case or padding.
// deleteSection removes each section of that name together with its comments and blank lines up to
// the next header. Keys before any section stay, and deleting something missing leaves the bytes
// unchanged.
TEST_F(ProfileFileTest, DeletesKeysAndSections) {
    const DeleteCase cases[] = {
        {"key", "[A]\r\na=1\r\nb=2\r\n[B]\r\na=3\r\n", "A", "a", "[A]\r\nb=2\r\n[B]\r\na=3\r\n"},
        {"every duplicate of a key", "[A]\r\nk=1\r\nx=0\r\n K =2\r\n", "a", "K", "[A]\r\nx=0\r\n"},
        {"last key without newline", "[A]\na=1\nb=2", "A", "b", "[A]\na=1\n"},
        {"missing key", "[A]\r\na=1\r\n", "A", "b", "[A]\r\na=1\r\n"},
        {"key of a missing section", "[A]\r\na=1\r\n", "B", "a", "[A]\r\na=1\r\n"},
        {"key before any section stays", "a=0\r\n[A]\r\na=1\r\n", "A", "a", "a=0\r\n[A]\r\n"},
        {"section with its lines", "; top\r\n[A]\r\na=1\r\n; c\r\n\r\n[B]\r\nb=2\r\n", "a", nullptr,
         "; top\r\n[B]\r\nb=2\r\n"},
        {"every duplicate section", "[A]\r\na=1\r\n[B]\r\nb=2\r\n[a]\r\nc=3\r\n", "A", nullptr,
         "[B]\r\nb=2\r\n"},
        {"last section", "[A]\r\na=1\r\n[B]\r\nb=2", "B", nullptr, "[A]\r\na=1\r\n"},
        {"missing section", "[A]\r\na=1\r\n", "C", nullptr, "[A]\r\na=1\r\n"},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.before);
        ProfileWriteResult r =
            c.key ? ini.deleteKey(c.section, c.key) : ini.deleteSection(c.section);
        EXPECT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(visible(bytes()), visible(c.after));
    }
}

// Deleting from a missing file succeeds and creates nothing, not even a missing parent folder.
TEST_F(ProfileFileTest, DeletingFromAMissingFileCreatesNothing) {
    EXPECT_TRUE(ini.deleteKey("A", "k"));
    EXPECT_TRUE(ini.deleteSection("A"));
    EXPECT_FALSE(ini.exists());

    ProfileFile deep(dir / "no-folder" / "x.ini");
    EXPECT_TRUE(deep.deleteKey("A", "k"));
    EXPECT_TRUE(deep.deleteSection("A"));
    EXPECT_FALSE(fs::exists(dir / "no-folder"));
}

// ---- failures ------------------------------------------------------------------------------

// Every failure case: a changing write, a key delete and a section delete on the same file.
void expectAllWritesFail(ProfileFile& target, int expectedErrno) {
    // Each call would really change kOriginal, so none can end as a no-op success. The four calls
    // are: change an existing value, add a section, delete an existing key, delete an existing
    // section.
    const ProfileWriteResult results[] = {
        target.writeString("A", "k", "new"),
        target.writeString("New", "k", "1"),
        target.deleteKey("A", "k"),
        target.deleteSection("A"),
    };
    for (const ProfileWriteResult& r : results) {
        EXPECT_FALSE(r.ok());
        // ok() and the bool conversion must agree.
        EXPECT_FALSE(bool(r));
        EXPECT_EQ(r.error, expectedErrno) << r.message;
        // The message must name the file so the failure can be traced to its path.
        EXPECT_NE(r.message.find(target.path().filename().string()), std::string::npos)
            << r.message;
    }
}

// The comment line checks that rewrites and failures keep lines that are no keys.
const std::string kOriginal = "[A]\r\nk=old\r\n; keep me\r\n";

TEST_F(ProfileFileTest, WriteIntoAMissingFolderFailsAndCreatesNothing) {
    ProfileFile missing(dir / "no-folder" / "x.ini");
    ProfileWriteResult r = missing.writeString("A", "k", "1");
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, ENOENT);
    // Besides ENOENT, the message must say in words that the folder is missing.
    EXPECT_NE(r.message.find("does not exist"), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(dir / "no-folder"));
}

TEST_F(ProfileFileTest, WriteBelowARegularFileFails) {
    TempDir::writeFile(dir / "plain", kOriginal);
    ProfileFile below(dir / "plain" / "x.ini");
    ProfileWriteResult r = below.writeString("A", "k", "1");
    EXPECT_FALSE(r);
    // A path below a regular file fails with ENOTDIR, and the regular file keeps its bytes.
    EXPECT_EQ(r.error, ENOTDIR) << r.message;
    EXPECT_EQ(TempDir::readFile(dir / "plain"), kOriginal);
}

// A folder in the file's place is reported as EISDIR. It keeps its contents, and no temporary file
// appears beside it.
TEST_F(ProfileFileTest, WriteToAFolderPathFailsAndLeavesTheFolder) {
    fs::create_directory(file());
    TempDir::writeFile(file() / "inside", "x");
    ProfileWriteResult r = ini.writeString("A", "k", "1");
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, EISDIR) << r.message;
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_EQ(TempDir::readFile(file() / "inside"), "x");
    EXPECT_EQ(folderEntries(dir.path()), std::set<std::string>{"test.ini"});
}

TEST_F(ProfileFileTest, ReadOnlyFileIsNeitherChangedNorReplaced) {
    put(kOriginal);
    ReadOnlyFile readOnly(file());
    // ReadOnlyFile is inactive when it could not make the file unwritable. writeError() gives the
    // errno a write is then expected to fail with.
    if (!readOnly.active()) GTEST_SKIP() << "root ignores mode 0444 and the file system refuses the immutable flag";

    expectAllWritesFail(ini, readOnly.writeError());
    EXPECT_EQ(bytes(), kOriginal);
    EXPECT_EQ(folderEntries(dir.path()), std::set<std::string>{"test.ini"});

    // Nothing to change is no failure, even here.
    EXPECT_TRUE(ini.deleteKey("A", "missing"));
    EXPECT_TRUE(ini.writeString("A", "k", "old"));
    EXPECT_EQ(bytes(), kOriginal);
}

TEST_F(ProfileFileTest, ReadOnlyFolderFailsAndLeavesTheFile) {
    if (runningAsRoot()) GTEST_SKIP() << "root may create files in a read-only folder";
    put(kOriginal);
    // A folder without write permission fails every changing operation with EACCES, even though
    // the file itself is still writable by its owner.
    fs::permissions(dir.path(), fs::perms(0555));
    expectAllWritesFail(ini, EACCES);
    // Write permission is put back on the folder so its entries can still be removed after the
    // test.
    fs::permissions(dir.path(), fs::perms(0755));
    EXPECT_EQ(bytes(), kOriginal);
    EXPECT_EQ(folderEntries(dir.path()), std::set<std::string>{"test.ini"});
}

TEST_F(ProfileFileTest, UnreadableFileIsNotOverwritten) {
    if (runningAsRoot()) GTEST_SKIP() << "root reads files whatever their mode";
    put(kOriginal);
    // Write-only (0200): the writer cannot read the current contents. "B" is a new section, so
    // writing it blind would drop [A]; EACCES must be returned instead.
    fs::permissions(file(), fs::perms(0200));
    ProfileWriteResult r = ini.writeString("B", "k", "1");
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, EACCES) << r.message;
    fs::permissions(file(), fs::perms(0644));
    EXPECT_EQ(bytes(), kOriginal);
}

// A file-size limit cuts the write of the new contents short, as a full disk would.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

  private:
    // The limits in force before construction.
    rlimit old_{};
    // The SIGXFSZ handler in force before construction.
    void (*oldSignal_)(int);
};

TEST_F(ProfileFileTest, WriteCutShortLeavesTheOriginal) {
    put(kOriginal);
    ProfileWriteResult r;
    {
        // kOriginal is 23 bytes, and the new contents with 100 'n's exceed 16. The inner scope
        // restores the limit before the file is read back.
        FileSizeLimit limit(16);
        r = ini.writeString("A", "k", std::string(100, 'n'));
    }
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, EFBIG) << r.message;
    // The message contains the strerror text for EFBIG.
    EXPECT_NE(r.message.find("File too large"), std::string::npos) << r.message;
    EXPECT_EQ(bytes(), kOriginal);
    EXPECT_EQ(folderEntries(dir.path()), std::set<std::string>{"test.ini"});
}

struct BadWrite {
    const char* name;
    std::string section, key, value;
};

// Each rejected name or value would read back differently. For example, the value containing CRLF
// would add an [Evil] section. Every rejection must be EINVAL with a message, and the file stays
// as it was.
TEST_F(ProfileFileTest, RefusesNamesAndValuesThatWouldNotReadBack) {
    const BadWrite cases[] = {
        {"empty section", " ", "k", "v"},
        {"']' in section", "A]x", "k", "v"},
        {"line break in section", "A\nB", "k", "v"},
        {"empty key", "A", "\t", "v"},
        {"'=' in key", "A", "a=b", "v"},
        {"comment key", "A", ";k", "v"},
        {"header-like key", "A", "[k", "v"},
        {"line break in key", "A", "k\r", "v"},
        {"line break in value", "A", "k", "v\r\n[Evil]\r\nx=1"},
    };
    put(kOriginal);
    for (const BadWrite& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileWriteResult r = ini.writeString(c.section, c.key, c.value);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error, EINVAL);
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(bytes(), kOriginal);
    }
    ProfileFile missing(dir / "new.ini");
    // A rejected write must not create a missing file.
    EXPECT_FALSE(missing.writeString("", "k", "v"));
    EXPECT_FALSE(missing.exists());
}

}  // namespace

// ---- batch edits ---------------------------------------------------------------------------

TEST_F(ProfileFileTest, EditChangesTheFileOnlyAtCommitAndInOneStep) {
    // Both sections and keys are changed in several steps, so the commit has to apply all of them
    // at once.
    put("[Keep]\r\nx=1\r\n[Old]\r\nP_1=5\r\nP_9=7\r\n");
    ProfileEdit edit(ini);
    EXPECT_TRUE(edit.readResult());
    // The section is deleted and then written again. The edit applies changes in call order, so
    // Old ends with only P_1=6.
    ASSERT_TRUE(edit.deleteSection("old"));
    ASSERT_TRUE(edit.writeString("Old", "P_1", "6"));
    ASSERT_TRUE(edit.writeString("keep", "y", "2"));
    ASSERT_TRUE(edit.writeInt("New", "n", -3));
    ASSERT_TRUE(edit.deleteKey("Keep", "x"));

    // Reads see the changes; the file does not yet.
    EXPECT_EQ(edit.readString("OLD", "p_1"), "6");
    EXPECT_FALSE(edit.value("Old", "P_9"));
    EXPECT_EQ(edit.readInt("New", "n", 0), -3);
    // Old keeps its place after Keep, and New is appended at the end.
    EXPECT_EQ(edit.sectionNames(), (std::vector<std::string>{"Keep", "Old", "New"}));
    EXPECT_EQ(edit.keyNames("Keep"), std::vector<std::string>{"y"});
    EXPECT_TRUE(edit.pending());
    // Before commit, the file on disk is still exactly what put() wrote.
    EXPECT_EQ(bytes(), "[Keep]\r\nx=1\r\n[Old]\r\nP_1=5\r\nP_9=7\r\n");

    ASSERT_TRUE(edit.commit());
    EXPECT_FALSE(edit.pending());
    EXPECT_EQ(visible(bytes()), visible("[Keep]\r\ny=2\r\n[Old]\r\nP_1=6\r\n[New]\r\nn=-3\r\n"));
    EXPECT_EQ(folderEntries(dir.path()), std::set<std::string>{"test.ini"});
    // Nothing pending: nothing written.
    EXPECT_TRUE(edit.commit());
}

TEST_F(ProfileFileTest, EditReadsItsSnapshotWithEachChange) {
    put("k=0\r\n[A]\r\nx=1\r\n[b]\r\nq= 2 \r\n[a]\r\nx=9\r\nz=1\r\n");
    ProfileEdit edit(ini);
    // Replaces the file after the edit was made. The edit keeps reading its own snapshot, where x
    // is 1.
    put("[A]\r\nx=5\r\n");
    EXPECT_EQ(edit.readString("a", "X"), "1");
    // The stored " 2 " is trimmed before parsing, so 2 is read, not the default 7.
    EXPECT_EQ(edit.readInt("B", "q", 7), 2);
    // The first of two sections of one name wins, as in the file.
    EXPECT_EQ(edit.value("A", "z"), std::nullopt);
    EXPECT_EQ(edit.sectionNames(), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(edit.keyNames("a"), std::vector<std::string>{"x"});
    // A change is seen by the next read, however often the text was read before.
    ASSERT_TRUE(edit.writeString("A", "y", "3"));
    ASSERT_TRUE(edit.deleteSection("b"));
    // Reads after the change include y, even though the snapshot had been read several times
    // before.
    EXPECT_EQ(edit.keyNames("a"), (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(edit.hasSection("B"));
    EXPECT_EQ(edit.readString("A", "y"), "3");
}

TEST_F(ProfileFileTest, EditKeepsAWriteMadeMeanwhile) {
    put("[A]\r\na=1\r\n");
    ProfileEdit edit(ini);
    ASSERT_TRUE(edit.writeString("B", "b", "2"));
    // Written to disk after the edit took its snapshot.
    ASSERT_TRUE(ini.writeString("A", "other", "3"));
    ASSERT_TRUE(edit.commit());
    // Commit applies the recorded changes to the file as it is at commit time, so other=3
    // survives. Afterwards the edit reads the file that now exists.
    EXPECT_EQ(visible(bytes()), visible("[A]\r\na=1\r\nother=3\r\n[B]\r\nb=2\r\n"));
    EXPECT_EQ(edit.readString("A", "other"), "3");
}

TEST_F(ProfileFileTest, EditOfAMissingFileCreatesItOnlyForAWrite) {
    ProfileEdit erasing(ini);
    // A missing file is reported through readResult as ENOENT, not as a failed edit.
    EXPECT_EQ(erasing.readResult().error, ENOENT);
    ASSERT_TRUE(erasing.deleteSection("A"));
    // A recorded delete against a missing file commits without creating it.
    ASSERT_TRUE(erasing.commit());
    EXPECT_FALSE(ini.exists());

    ProfileEdit writing(ini);
    ASSERT_TRUE(writing.writeString("A", "k", "\xFC"));
    ASSERT_TRUE(writing.commit());
    EXPECT_EQ(bytes(), "[A]\r\nk=\xFC\r\n");
    // After a successful commit, readResult reflects the file that now exists.
    EXPECT_TRUE(writing.readResult());
}

TEST_F(ProfileFileTest, EditRefusesBadNamesAtOnceAndRecordsNothing) {
    ProfileEdit edit(ini);
    // Invalid names and values fail at the call itself, and nothing is queued for commit.
    EXPECT_EQ(edit.writeString("A]", "k", "1").error, EINVAL);
    EXPECT_EQ(edit.writeString("A", "k=", "1").error, EINVAL);
    EXPECT_EQ(edit.writeString("A", "k", "1\r\n2").error, EINVAL);
    EXPECT_FALSE(edit.pending());
}

TEST_F(ProfileFileTest, FailedCommitLeavesTheFileAndKeepsTheChanges) {
    put(kOriginal);
    ProfileEdit edit(ini);
    ASSERT_TRUE(edit.deleteSection("A"));
    ASSERT_TRUE(edit.writeString("B", "k", "1"));
    {
        ReadOnlyFile readOnly(file());
        if (!readOnly.active()) GTEST_SKIP() << "the file system refuses the immutable flag";
        // The commit fails while the file cannot be written. Its errno and message come back as
        // for a direct write.
        const ProfileWriteResult r = edit.commit();
        EXPECT_EQ(r.error, readOnly.writeError()) << r.message;
        EXPECT_NE(r.message.find("test.ini"), std::string::npos) << r.message;
    }
    EXPECT_EQ(bytes(), kOriginal);
    EXPECT_EQ(folderEntries(dir.path()), std::set<std::string>{"test.ini"});
    // A failed commit keeps its changes pending, so a later commit can retry them.
    EXPECT_TRUE(edit.pending());
    ASSERT_TRUE(edit.commit());
    // Deleting A also removed its comment line, leaving only the new section.
    EXPECT_EQ(bytes(), "[B]\r\nk=1\r\n");
}

TEST_F(ProfileFileTest, EditSaysWhyAFileCannotBeRead) {
    fs::create_directory(dir / "folder.ini");
    const ProfileEdit folder(ProfileFile(dir / "folder.ini"));
    // A folder at the path is reported as EISDIR, and the message names it.
    EXPECT_EQ(folder.readResult().error, EISDIR);
    EXPECT_NE(folder.readResult().message.find("folder.ini"), std::string::npos);

    put(kOriginal);
    fs::permissions(file(), fs::perms(0200));
    // 0711 lets other users pass through the folder to the file without listing it. The file's
    // 0200 then makes the open fail with EACCES.
    fs::permissions(dir.path(), fs::perms(0711));
    const auto readError = [this]() -> int32_t { return ProfileEdit(ini).readResult().error; };
    // Root reads whatever the mode says; an unprivileged user does not.
    const std::optional<int32_t> error = runningAsRoot() ? runAsNobody(readError) : readError();
    EXPECT_EQ(error, std::optional<int32_t>(EACCES));
}

// ---- paths that are not files --------------------------------------------------------------

namespace {

// `read` in a child that may take 30 s and, outside the sanitizer build, 1 GB: a read that
// blocks or never ends fails the test instead of hanging it or filling the machine.
std::optional<int32_t> boundedRead(const std::function<int32_t()>& read) {
    // Runs `read` via runInChild. After 30 s, SIGALRM's default action ends the child. The
    // address-space cap is 1 << 30 bytes (1 GiB). It is left out under AddressSanitizer, which
    // reserves far more address space than that.
    return runInChild([&] {
        ::alarm(30);
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        return read();
    });
}

}  // namespace

// A FIFO, a device and a file far too large are refused unread: every read finds nothing, an
// edit says why, and no write touches them.
TEST_F(ProfileFileTest, PathsThatAreNoFilesAreRefusedUnread) {
    const std::string start = "[A]\r\nk=v\r\n";
    // Each entry gives a path that is no plain readable file, a label, and the errno an edit must
    // report.
    for (const NotAFile& c : makeNotAFiles(dir.path(), "ini", start)) {
        SCOPED_TRACE(c.kind);
        const std::optional<int32_t> error = boundedRead([&]() -> int32_t {
            const ProfileFile file(c.path);
            // -1 means the read found the contents it should have refused. Otherwise the edit's
            // errno is returned.
            if (file.value("A", "k") || !file.sectionNames().empty()) return -1;
            return ProfileEdit(file).readResult().error;
        });
        // A missing result or a different errno means the child hung, crashed or read the data.
        ASSERT_EQ(error, std::optional<int32_t>(c.error)) << "blocked, crashed or read the file";

        const ProfileEdit edit{ProfileFile(c.path)};
        // notAProfileFile classifies the result as a refusal of this kind of path.
        EXPECT_TRUE(notAProfileFile(edit.readResult()));
        EXPECT_NE(edit.readResult().message.find(c.path.string()), std::string::npos) << edit.readResult().message;
        EXPECT_FALSE(edit.hasSection("A"));

        const std::set<std::string> before = folderEntries(dir.path());
        EXPECT_FALSE(ProfileFile(c.path).writeString("A", "k", "w"));
        ProfileEdit change{ProfileFile(c.path)};
        // The edit accepts the change, because only names and values are checked at that point. It
        // is the commit that must fail.
        ASSERT_TRUE(change.writeString("A", "k", "w"));
        EXPECT_FALSE(change.commit());
        // A refused write may neither replace the path nor leave a temporary file.
        EXPECT_EQ(folderEntries(dir.path()), before);
    }
    const fs::path huge = dir / "huge.ini";
    // The file is one byte over the size limit and starts with valid text, so only its size can
    // explain the refusal.
    EXPECT_EQ(fs::file_size(huge), kProfileFileMaxBytes + 1);
    std::ifstream in(huge, std::ios::binary);
    std::string head(start.size(), '\0');
    in.read(head.data(), std::streamsize(head.size()));
    EXPECT_EQ(head, start);
    // The FIFO must still be a FIFO and not be replaced by a regular file.
    EXPECT_EQ(fs::status(dir / "pipe.ini").type(), fs::file_type::fifo);
}

// The limit itself is still a file: only what lies beyond it is refused.
TEST_F(ProfileFileTest, AFileOfTheLimitIsRead) {
    put("[A]\r\nk=v\r\n");
    // Pads the file with zero bytes up to exactly the limit. A file of that size must still be
    // read, by both the edit and direct reads.
    fs::resize_file(file(), kProfileFileMaxBytes);
    const ProfileEdit edit(ini);
    EXPECT_TRUE(edit.readResult()) << edit.readResult().message;
    EXPECT_EQ(edit.readString("A", "k"), "v");
    EXPECT_EQ(ini.readString("A", "k"), "v");
    EXPECT_FALSE(notAProfileFile(edit.readResult()));
}

// ---- temporary files -----------------------------------------------------------------------

namespace {

// A process that has ended: its pid, reaped.
pid_t endedProcess() {
    // The child exits at once. Waiting reaps it, so its pid no longer belongs to a live process at
    // the time of return.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A process that runs until the object goes.
class RunningProcess {
  public:
    // The child only pauses, so its pid stays alive until the destructor kills it with SIGKILL and
    // reaps it.
    RunningProcess() : pid_(::fork()) {
        if (pid_ == 0) {
            for (;;) ::pause();
        }
    }
    ~RunningProcess() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_;
};

// A process that dies while it saves `file`: a file-size limit with the signal's default
// action kills it in the middle of writing, as a crash or a kill would.
void crashWhileSaving(const fs::path& file) {
    // The child restores SIGXFSZ's default action and caps file size at 64 bytes. Writing 4096
    // 'n's then kills it partway through, leaving the write unfinished.
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)ProfileFile(file).writeString("A", "k", std::string(4096, 'n'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by SIGXFSZ shows the child reached the write and went past the limit, rather than
    // failing earlier.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
}

}  // namespace

// A writer that died leaves its temporary file; the next save of that file removes it, and
// only such: another file's, a live writer's (by its pid or by its lock) and other names stay.
TEST_F(ProfileFileTest, ASaveRemovesWhatDeadWritersOfTheSameFileLeft) {
    // The second name is 254 bytes, so temporary names built from it must still fit within 255
    // bytes.
    const std::string names[] = {"test.ini", std::string(250, 'n') + ".ini"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const fs::path target = dir / name;
        // Clears the folder so each name starts with only its own file.
        for (const std::string& entry : folderEntries(dir.path())) fs::remove(dir / entry);
        TempDir::writeFile(target, kOriginal);

        // The second crashed save has already cleared the first one's file: they never pile up.
        ASSERT_NO_FATAL_FAILURE(crashWhileSaving(target));
        ASSERT_NO_FATAL_FAILURE(crashWhileSaving(target));
        std::set<std::string> left = folderEntries(dir.path());
        left.erase(name);
        ASSERT_EQ(left.size(), 1u) << "temporary files of the crashed saves";
        // The crashes must not have touched the file itself.
        EXPECT_EQ(TempDir::readFile(target), kOriginal);

        // The temporary names of this file start as the crashed writers' did.
        const std::string& leftover = *left.begin();
        // Keeps everything up to and including ".tmp-". For "X.tmp-4321-0" that is "X.tmp-", to
        // which pid and counter are appended below.
        const std::string stem = leftover.substr(0, leftover.rfind(".tmp-") + 5);
        const std::string dead = std::to_string(endedProcess());
        RunningProcess running;
        // Five entries that must survive the save: the first belongs to a live pid, the second has
        // a dead pid but a held lock, the third has a non-numeric counter, the fourth has an extra
        // suffix, and the fifth carries another file's name.
        const std::string stays[] = {
            stem + std::to_string(running.pid()) + "-7",  // a writer that still runs
            stem + dead + "-8",                           // its writer's lock is still held
            stem + dead + "-x",
            stem + dead + "-9.bak",
            ".other.ini.tmp-" + dead + "-0",
        };
        for (const std::string& entry : stays) TempDir::writeFile(dir / entry, "partial");
        // Holds an exclusive flock on the second entry through the commit, so its writer counts as
        // live although its pid has ended.
        const int locked = ::open((dir / stays[1]).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(locked, 0);
        ASSERT_EQ(::flock(locked, LOCK_EX), 0);

        ProfileEdit edit{ProfileFile(target)};
        ASSERT_TRUE(edit.writeString("A", "k", "new"));
        const ProfileWriteResult saved = edit.commit();
        ::close(locked);
        ASSERT_TRUE(saved) << saved.message;

        std::set<std::string> expected(std::begin(stays), std::end(stays));
        expected.insert(name);
        // The expected folder is exactly the target plus the five entries: the crashed save's
        // leftover is gone, and the save left no temporary file of its own.
        EXPECT_EQ(folderEntries(dir.path()), expected);
        // The comment line of kOriginal survives, and only the value changes.
        EXPECT_EQ(TempDir::readFile(target), "[A]\r\nk=new\r\n; keep me\r\n");
    }
}

// A save that finds the file already saying what it asks writes nothing, and still removes what
// crashed saves of that file left: a settings or registry file saved again and again with the
// same values keeps no leftovers.
TEST_F(ProfileFileTest, ASaveThatChangesNothingStillRemovesWhatDeadWritersLeft) {
    // Each case asks for what kOriginal already holds, so nothing needs writing. The registry case
    // goes through UserRegistry with the same value.
    struct Case {
        const char* name;
        std::function<ProfileWriteResult(const fs::path&)> save;
    } cases[] = {
        {"the same value", [](const fs::path& f) { return ProfileFile(f).writeString("A", "k", "old"); }},
        {"a missing key deleted", [](const fs::path& f) { return ProfileFile(f).deleteKey("A", "none"); }},
        {"a missing section deleted", [](const fs::path& f) { return ProfileFile(f).deleteSection("B"); }},
        {"an edit of the same value",
         [](const fs::path& f) {
             ProfileEdit edit{ProfileFile(f)};
             (void)edit.writeString("a", "K", "old");
             return edit.commit();
         }},
        {"the registry's same value",
         [](const fs::path& f) { return UserRegistry(f).writeString("\\A", "k", "old"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& entry : folderEntries(dir.path())) fs::remove(dir / entry);
        put(kOriginal);
        ASSERT_NO_FATAL_FAILURE(crashWhileSaving(file()));
        // The two entries are the file and the crashed save's temporary file.
        ASSERT_EQ(folderEntries(dir.path()).size(), 2u) << "the crashed save's temporary file";
        struct stat before {};
        ASSERT_EQ(::stat(file().c_str(), &before), 0);

        const ProfileWriteResult saved = c.save(file());
        ASSERT_TRUE(saved) << saved.message;

        EXPECT_EQ(folderEntries(dir.path()), std::set<std::string>{"test.ini"});
        EXPECT_EQ(bytes(), kOriginal);
        struct stat after {};
        ASSERT_EQ(::stat(file().c_str(), &after), 0);
        // The same inode shows the file was left in place and not replaced, while the leftover was
        // still removed.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    }
}

// Every name the folder takes can be saved: the temporary name never grows past the limit
// (255 bytes), also for names of several-byte characters.
TEST_F(ProfileFileTest, FilesWithTheLongestNamesCanBeSaved) {
    std::string umlauts;
    // 127 copies of a two-byte UTF-8 sequence give 254 bytes. Adding "f" gives 255, the longest
    // name a folder entry takes.
    for (int i = 0; i < 127; ++i) umlauts += "\xc3\xa4";  // 254 bytes
    const std::string names[] = {
        std::string(225, 'a'), std::string(240, 'b'), std::string(244, 'c'),
        std::string(250, 'd'), std::string(255, 'e'), umlauts, umlauts + "f",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const fs::path target = dir / name;
        ProfileFile file(target);
        const ProfileWriteResult first = file.writeString("A", "k", "1");
        ASSERT_TRUE(first) << first.message;
        ProfileEdit edit(file);
        ASSERT_TRUE(edit.writeString("A", "k", "2"));
        const ProfileWriteResult second = edit.commit();
        ASSERT_TRUE(second) << second.message;
        EXPECT_EQ(file.readString("A", "k"), "2");
        // Both the plain write and the committed edit succeed, and neither leaves a temporary file
        // next to the target.
        EXPECT_EQ(folderEntries(dir.path()), std::set<std::string>{name});
        fs::remove(target);
    }
    // One byte more is a name the folder itself refuses.
    const ProfileWriteResult tooLong =
        ProfileFile(dir / std::string(256, 'g')).writeString("A", "k", "1");
    // A name of 256 bytes is rejected with ENAMETOOLONG, and nothing is created in the folder.
    EXPECT_EQ(tooLong.error, ENAMETOOLONG) << tooLong.message;
    EXPECT_TRUE(folderEntries(dir.path()).empty());
}
