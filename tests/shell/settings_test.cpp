// The window's settings files: what a start shows from "mirevant.ini" and "tolbrick.ini",
// what an end writes back, in which encoding, and what the commands see of the loaded texts.
// The files' own rules (profile lines, the value limit) are the core's tests.
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <QLineEdit>

#include "processing/settings/builtin_lists.h"
#include "shell/memo_text.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/run_process.h"

namespace mirevant {
namespace {

namespace fs = std::filesystem;
using testing::ErrorRecorder;
using testing::SettingsFolder;

// The three built-in suffix lists as the edits show them, with '#' between suffixes.
// kCreatedSettings below spells out the same lists as file bytes, so a change to one has to be
// made in the other too.
const QString kBuiltin2 = QStringLiteral(".cn#.tv#.gs#.hk#.tw#.cc#.sg#.jp");
const QString kBuiltin3 = QStringLiteral(".com#.net#.org#.edu#.gov#.biz");
const QString kBuiltin4 = QStringLiteral(".info#.name");
const std::string kCreatedSettings =
    "[config]\r\ntwoname=.cn#.tv#.gs#.hk#.tw#.cc#.sg#.jp\r\nthreename=.com#.net#.org#.edu#.gov#.biz\r\n"
    "fourname=.info#.name\r\n";

// "中文" and "中国" in GBK; neither is valid UTF-8.
const std::string kGbkZhongwen = "\xD6\xD0\xCE\xC4";
// Shares its first character, the bytes D6 D0, with kGbkZhongwen. Code below takes substr(0, 2) of
// that string to get this one two-byte character.
const std::string kGbkZhongguo = "\xD6\xD0\xB9\xFA";

// A settings folder and the paths of its two files.
struct Folder {
    // Declared first because the members below are initialised from it in order of declaration:
    // path needs dir, and the two file names need path.
    TempDir dir;
    std::string path = SettingsFolder(dir);
    // The name is appended without a separator, so path has to end with one. The locked-folder
    // test builds its paths by hand and ends them with "/" for the same reason.
    std::string settings = path + "mirevant.ini";
    std::string domains = path + "tolbrick.ini";
};

// The order is that of the keys twoname, threename and fourname, which the expected lists in the
// tests rely on.
QStringList EditTexts(const TForm1& form) {
    return {Control<QLineEdit>(form, "Edit1").text(), Control<QLineEdit>(form, "Edit2").text(),
            Control<QLineEdit>(form, "Edit3").text()};
}

// The last entry gets a line break as well, so the expected file ends with CR LF.
std::string BuiltinDomainFile() {
    std::string text;
    for (const auto& entry : quillmere::BuiltinCommonDomains()) {
        text += entry + "\r\n";
    }
    return text;
}

// The form loads in its constructor and stores when it is destroyed. The inner block therefore
// marks one start and one end of the program, and the files can be checked for stored content only
// after it.
TEST(SettingsFiles, FirstStartShowsTheBuiltInListsAndEndCreatesBothFiles) {
    const Folder folder;
    {
        // Created before the form, so it is destroyed after it and is still there while the form
        // ends.
        ErrorRecorder errors;
        TForm1 form(folder.path);
        EXPECT_EQ(EditTexts(form), (QStringList{kBuiltin2, kBuiltin3, kBuiltin4}));
        EXPECT_EQ(form.MemoList(Control<QPlainTextEdit>(form, "Memo1")), quillmere::BuiltinCommonDomains());
        EXPECT_FALSE(Exists(folder.settings));  // loading never creates a file
        EXPECT_FALSE(Exists(folder.domains));
        EXPECT_TRUE(errors.shown.empty());
    }
    // The expected domain file is made from the same function as the list itself, so that
    // comparison would still hold if entries were lost. The fixed count catches this.
    ASSERT_EQ(quillmere::BuiltinCommonDomains().size(), 79u);
    EXPECT_EQ(ReadBytes(folder.settings), kCreatedSettings);
    EXPECT_EQ(ReadBytes(folder.domains), BuiltinDomainFile());
}

// Nothing is edited here, yet the end still completes the settings file: a key that is missing is
// added with its built-in value. With only "twoname=.de#.fr" in the file, threename and fourname
// are added behind it. A key that is present with an empty value counts as set and stays empty.
TEST(SettingsFiles, EditsComeFromTheSettingsFileAndGoBackToIt) {
    struct Row {
        const char* name;
        std::string file;
        QStringList shown;
        // The whole file after the end. Added keys go to the end of the [config] section, not of
        // the file: in the row with other sections they stand before "[other]". Comments, foreign
        // keys and the case of names are kept.
        std::string stored;
    };
    // In the last row the bytes 80 and FF cannot be decoded, so each is shown as the character
    // F700 plus the byte, F780 and F7FF. This mapping can be reversed, which is how the same two
    // bytes get back into the file.
    const Row rows[] = {
        {"only twoname",
         "[config]\r\ntwoname=.de#.fr\r\n",
         {QStringLiteral(".de#.fr"), kBuiltin3, kBuiltin4},
         "[config]\r\ntwoname=.de#.fr\r\nthreename=.com#.net#.org#.edu#.gov#.biz\r\nfourname=.info#.name\r\n"},
        {"an empty value stays empty",
         "[config]\r\ntwoname=\r\nthreename=.com\r\nfourname=.info\r\n",
         {QString(), QStringLiteral(".com"), QStringLiteral(".info")},
         "[config]\r\ntwoname=\r\nthreename=.com\r\nfourname=.info\r\n"},
        {"names in mixed case are found and kept",
         "[Config]\r\nTWONAME=.de\r\nThreeName=.com\r\nfourNAME=.info\r\n",
         {QStringLiteral(".de"), QStringLiteral(".com"), QStringLiteral(".info")},
         "[Config]\r\nTWONAME=.de\r\nThreeName=.com\r\nfourNAME=.info\r\n"},
        {"other sections and keys stay",
         "; ours\r\n[window]\r\nleft=10\r\n[config]\r\ncolour=blue\r\ntwoname=.de\r\n[other]\r\nx=1\r\n",
         {QStringLiteral(".de"), kBuiltin3, kBuiltin4},
         "; ours\r\n[window]\r\nleft=10\r\n[config]\r\ncolour=blue\r\ntwoname=.de\r\n"
         "threename=.com#.net#.org#.edu#.gov#.biz\r\nfourname=.info#.name\r\n[other]\r\nx=1\r\n"},
        {"a GBK value",
         "[config]\r\ntwoname=.cn#." + kGbkZhongguo + "\r\nthreename=.com\r\nfourname=.info\r\n",
         {QStringLiteral(".cn#.中国"), QStringLiteral(".com"), QStringLiteral(".info")},
         "[config]\r\ntwoname=.cn#." + kGbkZhongguo + "\r\nthreename=.com\r\nfourname=.info\r\n"},
        {"a UTF-8 value",
         "[config]\r\ntwoname=.cn#.\xE4\xB8\xAD\xE5\x9B\xBD\r\nthreename=.com\r\nfourname=.info\r\n",
         {QStringLiteral(".cn#.中国"), QStringLiteral(".com"), QStringLiteral(".info")},
         "[config]\r\ntwoname=.cn#.\xE4\xB8\xAD\xE5\x9B\xBD\r\nthreename=.com\r\nfourname=.info\r\n"},
        {"GBK elsewhere in the file, bytes that begin no GBK character in a value",
         "; " + kGbkZhongwen + "\r\n[config]\r\ntwoname=.x\x80\xFF\r\n",
         {QStringLiteral(".x") + QChar(0xF780) + QChar(0xF7FF), kBuiltin3, kBuiltin4},
         "; " + kGbkZhongwen +
             "\r\n[config]\r\ntwoname=.x\x80\xFF\r\nthreename=.com#.net#.org#.edu#.gov#.biz\r\n"
             "fourname=.info#.name\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so that no file stored by an earlier row is loaded by the
        // next.
        const Folder folder;
        WriteBytes(folder.settings, row.file);
        {
            TForm1 form(folder.path);
            EXPECT_EQ(EditTexts(form), row.shown);
        }
        EXPECT_EQ(ReadBytes(folder.settings), row.stored);
    }
}

// The list is read with LF, CR or CR LF as line break, and an unedited list leaves its file
// unchanged, even where the memo shows other line breaks than the file has.
TEST(SettingsFiles, MemoComesFromTheDomainListFileAndGoesBackToIt) {
    struct Row {
        const char* name;
        std::string file;
        QString shown;  // the memo's text, lines separated by CR LF
        // What the commands would get: the file's bytes, not the shown characters. A break at the
        // end adds no entry, but an empty line between entries is one, so
        // "a.example\r\n\r\nb.example" gives three.
        std::vector<std::string> entries;
    };
    // An empty file that exists gives an empty memo, not the built-in list, while a lone line
    // break gives one empty entry. U+2029 separates blocks inside a Qt text document and would
    // split the line, so its bytes are shown one by one as F700 plus the byte: E2 80 A9 becomes
    // F7E2 F780 F7A9. In the GB18030 form 81 36 A6 36, the bytes 36 are ASCII and stay the digit
    // 6.
    const Row rows[] = {
        {"LF only", "a.example\nb.example\n", QStringLiteral("a.example\r\nb.example\r\n"), {"a.example", "b.example"}},
        {"CR only, no break at the end",
         "a.example\rb.example",
         QStringLiteral("a.example\r\nb.example"),
         {"a.example", "b.example"}},
        {"CR LF with a break at the end",
         "a.example\r\nb.example\r\n",
         QStringLiteral("a.example\r\nb.example\r\n"),
         {"a.example", "b.example"}},
        {"an empty line between entries",
         "a.example\r\n\r\nb.example",
         QStringLiteral("a.example\r\n\r\nb.example"),
         {"a.example", "", "b.example"}},
        {"an empty file", "", QString(), {}},
        {"only a line break", "\n", QStringLiteral("\r\n"), {""}},
        {"a GBK entry",
         "163.example\r\n" + kGbkZhongwen + ".example\r\n",
         QStringLiteral("163.example\r\n中文.example\r\n"),
         {"163.example", kGbkZhongwen + ".example"}},
        {"a no-break space and a line separator stay characters",
         "a\xC2\xA0x.example\r\nc\xE2\x80\xA8y.example",
         QStringLiteral("a\u00A0x.example\r\nc\u2028y.example"),
         {"a\xC2\xA0x.example", "c\xE2\x80\xA8y.example"}},
        {"a paragraph separator in UTF-8 is shown as its bytes",
         "a\xE2\x80\xA9z.example\r\n",
         QStringLiteral("a") + QChar(0xF7E2) + QChar(0xF780) + QChar(0xF7A9) + QStringLiteral("z.example\r\n"),
         {"a\xE2\x80\xA9z.example"}},
        {"a paragraph separator in GB18030 is shown as its bytes",
         kGbkZhongwen + "\x81\x36\xA6\x36.example",
         QStringLiteral("中文") + QChar(0xF781) + QLatin1Char('6') + QChar(0xF7A6) + QStringLiteral("6.example"),
         {kGbkZhongwen + "\x81\x36\xA6\x36.example"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Folder folder;
        WriteBytes(folder.domains, row.file);
        {
            TForm1 form(folder.path);
            // Read through MemoText because QPlainTextEdit's toPlainText turns a no-break space
            // into a space and U+2028 into a line feed, which would hide the difference that two
            // of the rows are about.
            EXPECT_EQ(MemoText(Control<QPlainTextEdit>(form, "Memo1")), row.shown);
            EXPECT_EQ(form.MemoList(Control<QPlainTextEdit>(form, "Memo1")), row.entries);
            EXPECT_EQ(EditTexts(form), (QStringList{kBuiltin2, kBuiltin3, kBuiltin4}));
        }
        // Nothing was edited: the file comes back byte for byte.
        EXPECT_EQ(ReadBytes(folder.domains), row.file);
        // No settings file was there at the start, so the end creates it from the built-in lists,
        // whatever the domain list held.
        EXPECT_EQ(ReadBytes(folder.settings), kCreatedSettings);
    }
}

// The same characters are typed in both rows; the expected bytes differ only through what was on
// disk at the start. In UTF-8 中 is the three bytes E4 B8 AD, in GBK the two bytes D6 D0.
TEST(SettingsFiles, TextTypedInIsStoredInTheEncodingItsFileCameIn) {
    struct Row {
        const char* name;
        // No value means that the file does not exist at the start, which differs from an empty
        // file.
        std::optional<std::string> settings;
        std::optional<std::string> domains;
        std::string storedSettings;
        std::string storedDomains;
    };
    // The GBK row needs Chinese text in both files to begin with, since pure ASCII bytes would be
    // the same in either encoding and show nothing about it.
    const Row rows[] = {
        {"new files are UTF-8", std::nullopt, std::nullopt,
         "[config]\r\ntwoname=.\xE4\xB8\xAD\xE5\x9B\xBD\r\nthreename=.com#.net#.org#.edu#.gov#.biz\r\n"
         "fourname=.info#.name\r\n",
         "\xE4\xB8\xAD\xE6\x96\x87.example\r\n"},
        {"GBK files stay GBK", "[config]\r\ntwoname=" + kGbkZhongwen + "\r\n", kGbkZhongwen + "\r\n",
         "[config]\r\ntwoname=." + kGbkZhongguo +
             "\r\nthreename=.com#.net#.org#.edu#.gov#.biz\r\nfourname=.info#.name\r\n",
         kGbkZhongwen + ".example\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Folder folder;
        if (row.settings) {
            WriteBytes(folder.settings, *row.settings);
        }
        if (row.domains) {
            WriteBytes(folder.domains, *row.domains);
        }
        {
            TForm1 form(folder.path);
            Control<QLineEdit>(form, "Edit1").setText(QStringLiteral(".中国"));
            // The typed text has LF, but the stored list has CR LF in both rows: a new file gets
            // it, and the GBK file already used it.
            SetMemoText(Control<QPlainTextEdit>(form, "Memo1"), QStringLiteral("中文.example\n"));
        }
        EXPECT_EQ(ReadBytes(folder.settings), row.storedSettings);
        EXPECT_EQ(ReadBytes(folder.domains), row.storedDomains);
    }
}

// The commands get the lists as the files hold them: a GBK domain entry matches the GBK
// bytes of an address, a GBK suffix the GBK bytes of a domain.
TEST(SettingsFiles, CommandsSeeTheLoadedTextsAsTheirFilesBytes) {
    const Folder folder;
    // The value holds .cn and the single character 中 in GBK, so the edit shows ".cn#.中" below.
    WriteBytes(folder.settings, "[config]\r\ntwoname=.cn#." + kGbkZhongwen.substr(0, 2) + "\r\n");
    WriteBytes(folder.domains, "163.example\r\n" + kGbkZhongwen + ".example\r\n");
    TempDir files;
    const std::string input = files.File("in.txt"), match = files.File("m.txt"), reject = files.File("r.txt");
    // The order in which a command asks for its files: input, match, reject.
    const QStringList chosen{QString::fromStdString(input), QString::fromStdString(match),
                             QString::fromStdString(reject)};

    ShownMainWindow shown(folder.path);
    EXPECT_EQ(Control<QLineEdit>(shown.form, "Edit1").text(), QStringLiteral(".cn#.中"));

    WriteBytes(input, "a@" + kGbkZhongwen + ".example\r\nb@other.example\r\n");
    shown.chooser->answers = {chosen[0], chosen[1], chosen[2]};
    // Sorts by the domain list: the part after '@' in the first line equals the second entry of
    // the list byte for byte, so that line goes to the match file and the other to the reject
    // file.
    shown.click("SpeedButton6");
    EXPECT_EQ(ReadBytes(match), "a@" + kGbkZhongwen + ".example\r\n");
    EXPECT_EQ(ReadBytes(reject), "b@other.example\r\n");

    WriteBytes(input, "a@site." + kGbkZhongwen.substr(0, 2) + "\r\nb@site.jp\r\n");
    shown.chooser->answers = {chosen[0], chosen[1], chosen[2]};
    shown.click("SpeedButton7");
    // The whole file is compared, so this also shows that the second run replaced the results of
    // the first one in the same file.
    EXPECT_EQ(ReadBytes(match), "a@site." + kGbkZhongwen.substr(0, 2) + "\r\n");
    EXPECT_EQ(ReadBytes(reject), "b@site.jp\r\n");
    EXPECT_TRUE(shown.errors.shown.empty());
}

// UTF-16 of the ASCII text `text`, little endian, with its byte-order mark: Notepad's "Unicode".
std::string Utf16Le(std::string_view text) {
    std::string bytes = "\xFF\xFE";
    // Each ASCII character becomes its own byte and a zero byte, so "a" gives FF FE 61 00.
    // Characters from 80 up would come out wrong this way.
    for (const char c : text) {
        bytes += c;
        // Appended as a character: the string literal "\0" would count as empty and add nothing.
        bytes += '\0';
    }
    return bytes;
}

TEST(SettingsFiles, OddFilesComeBackByteForByteAndKeepTheirFormWhenEdited) {
    struct Row {
        const char* name;
        std::string domains;         // tolbrick.ini as found
        std::string domainsEdited;   // after the entry "z.example" is added
        std::string settings;        // mirevant.ini as found
        std::string settingsEdited;  // after twoname is set to ".de"
    };
    const std::string keys = "threename=.com\r\nfourname=.info\r\n";
    const Row rows[] = {
        {"UTF-16 (Notepad's Unicode)", Utf16Le("a.example\r\n"), Utf16Le("a.example\r\nz.example\r\n"),
         Utf16Le("[config]\r\ntwoname=.cn\r\n" + keys), Utf16Le("[config]\r\ntwoname=.de\r\n" + keys)},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF"
         "a.example\r\n",
         "\xEF\xBB\xBF"
         "a.example\r\nz.example\r\n",
         "\xEF\xBB\xBF[config]\r\ntwoname=.cn\r\n" + keys, "\xEF\xBB\xBF[config]\r\ntwoname=.de\r\n" + keys},
        {"LF line ends", "a.example\nb.example\n", "a.example\nb.example\nz.example\n",
         "[config]\ntwoname=.cn\nthreename=.com\nfourname=.info\n",
         "[config]\ntwoname=.de\nthreename=.com\nfourname=.info\n"},
        {"a NUL byte, and what follows it", std::string("a.example\r\n\0hidden\r\n", 20),
         std::string("a.example\r\nz.example\r\n\0hidden\r\n", 31), "[config]\r\ntwoname=.cn\r\n" + keys,
         "[config]\r\ntwoname=.de\r\n" + keys},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Folder folder;
        WriteBytes(folder.domains, row.domains);
        WriteBytes(folder.settings, row.settings);
        {
            ErrorRecorder errors;
            {
                TForm1 form(folder.path);
                EXPECT_EQ(form.MemoList(Control<QPlainTextEdit>(form, "Memo1"))[0], "a.example");
                EXPECT_EQ(Control<QLineEdit>(form, "Edit1").text(), QStringLiteral(".cn"));
            }
            EXPECT_TRUE(errors.shown.empty());
        }
        EXPECT_EQ(ReadBytes(folder.domains), row.domains);
        EXPECT_EQ(ReadBytes(folder.settings), row.settings);
        {
            TForm1 form(folder.path);
            SetMemoText(Control<QPlainTextEdit>(form, "Memo1"),
                        MemoText(Control<QPlainTextEdit>(form, "Memo1")) + QStringLiteral("z.example\n"));
            Control<QLineEdit>(form, "Edit1").setText(QStringLiteral(".de"));
        }
        EXPECT_EQ(ReadBytes(folder.domains), row.domainsEdited);
        EXPECT_EQ(ReadBytes(folder.settings), row.settingsEdited);
    }
}

// Symbolic links, other users, permission bits and XDG_CONFIG_HOME are POSIX's.
#ifndef _WIN32
TEST(SettingsFiles, LinksAndFoldersInPlaceOfTheFiles) {
    // An unedited link is never written through; an edited link of the user's own writes the
    // file it points to and stays a link.
    const Folder folder;
    const TempDir elsewhere;
    WriteBytes(elsewhere.File("domains.txt"), "a.example\r\n");
    fs::create_symlink(elsewhere.File("domains.txt"), folder.domains);
    { TForm1 form(folder.path); }
    EXPECT_EQ(ReadBytes(elsewhere.File("domains.txt")), "a.example\r\n");
    {
        TForm1 form(folder.path);
        SetMemoText(Control<QPlainTextEdit>(form, "Memo1"), QStringLiteral("b.example\n"));
    }
    EXPECT_TRUE(fs::is_symlink(folder.domains));
    EXPECT_EQ(ReadBytes(elsewhere.File("domains.txt")), "b.example\r\n");

    // A folder in place of the domain list: the edits cannot be stored, and the user is told.
    const Folder blocked;
    fs::create_directory(blocked.domains);
    ErrorRecorder errors;
    {
        TForm1 form(blocked.path);
        SetMemoText(Control<QPlainTextEdit>(form, "Memo1"), QStringLiteral("b.example\n"));
    }
    ASSERT_EQ(errors.shown.size(), 1u);
    EXPECT_EQ(errors.shown[0].text, QString::fromStdString("无法读写设置文件“tolbrick.ini”。\nCannot create file " +
                                                           blocked.domains + ".\n" + blocked.domains));
}

constexpr const char* kLockedFolderVariable = "MIREVANT_LOCKED_FOLDER";

// Started by FilesThatCannotBeUsedAreLeftAlone as the user nobody (root may read and write
// any file), on the folders named in MIREVANT_LOCKED_FOLDER.
TEST(SettingsFilesLocked, DISABLED_RunAsAnotherUser) {
    const char* locked = std::getenv(kLockedFolderVariable);
    ASSERT_NE(locked, nullptr) << "runs only when started by the test that prepares its folders";

    // A domain list that cannot be opened: the error at the start, the built-in list, and
    // no store of the list at the end.
    const std::string unreadable = std::string(locked) + "/unreadable/";
    {
        ErrorRecorder errors;
        {
            TForm1 form(unreadable);
            ASSERT_EQ(errors.shown.size(), 1u);
            EXPECT_EQ(errors.shown[0].caption, QStringLiteral("『Quillmere』V2.1"));
            EXPECT_EQ(errors.shown[0].text,
                      QString::fromStdString("无法读写设置文件“tolbrick.ini”。\nCannot open file " + unreadable +
                                             "tolbrick.ini.\n" + unreadable + "tolbrick.ini"));
            EXPECT_EQ(form.MemoList(Control<QPlainTextEdit>(form, "Memo1")), quillmere::BuiltinCommonDomains());
            EXPECT_EQ(Control<QLineEdit>(form, "Edit1").text(), QStringLiteral(".de"));
        }
        EXPECT_EQ(errors.shown.size(), 1u);
    }

    // A program folder that cannot be written: the edits go to the per-user folder, start from
    // the files beside the program, and come back at the next start; the program's folder is
    // left as it was.
    const std::string program = std::string(locked) + "/program/";
    const std::string config = std::string(locked) + "/home";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    {
        ErrorRecorder errors;
        {
            TForm1 form(program);
            EXPECT_EQ(Control<QLineEdit>(form, "Edit1").text(), QStringLiteral(".de"));
            EXPECT_EQ(form.MemoList(Control<QPlainTextEdit>(form, "Memo1")), std::vector<std::string>{"old.example"});
            Control<QLineEdit>(form, "Edit1").setText(QStringLiteral(".fr"));
            SetMemoText(Control<QPlainTextEdit>(form, "Memo1"), QStringLiteral("new.example\n"));
        }
        {
            TForm1 form(program);
            EXPECT_EQ(Control<QLineEdit>(form, "Edit1").text(), QStringLiteral(".fr"));
            EXPECT_EQ(form.MemoList(Control<QPlainTextEdit>(form, "Memo1")), std::vector<std::string>{"new.example"});
        }
        EXPECT_TRUE(errors.shown.empty());
        EXPECT_EQ(ReadBytes(config + "/quillmere/tolbrick.ini"), "new.example\r\n");
    }
    ::unsetenv("XDG_CONFIG_HOME");

    // A read-only settings file: the error at the end, which also ends the store.
    const std::string readOnly = std::string(locked) + "/read-only/";
    {
        ErrorRecorder errors;
        {
            TForm1 form(readOnly);
            EXPECT_EQ(Control<QLineEdit>(form, "Edit1").text(), QStringLiteral(".de"));
            EXPECT_EQ(form.MemoList(Control<QPlainTextEdit>(form, "Memo1")), std::vector<std::string>{"old.example"});
            Control<QLineEdit>(form, "Edit1").setText(QStringLiteral(".fr"));
            SetMemoText(Control<QPlainTextEdit>(form, "Memo1"), QStringLiteral("new.example\n"));
            EXPECT_TRUE(errors.shown.empty());
        }
        ASSERT_EQ(errors.shown.size(), 1u);
        EXPECT_EQ(errors.shown[0].caption, QStringLiteral("『Quillmere』V2.1"));
        EXPECT_EQ(errors.shown[0].text,
                  QString::fromStdString("无法读写设置文件“mirevant.ini”。\nUnable to write to " + readOnly +
                                         "mirevant.ini.\n" + readOnly + "mirevant.ini"));
    }
}

TEST(SettingsFiles, FilesThatCannotBeUsedAreLeftAlone) {
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms::all);
    const fs::path unreadable = dir.Path() / "unreadable", readOnly = dir.Path() / "read-only";
    const fs::path program = dir.Path() / "program", home = dir.Path() / "home";
    for (const auto& folder : {unreadable, readOnly, program, home}) {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::all);
    }
    const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const std::string settings = "[config]\r\ntwoname=.de\r\n";
    WriteBytes((unreadable / "mirevant.ini").string(), settings);
    WriteBytes((unreadable / "tolbrick.ini").string(), "old.example\r\n");
    fs::permissions(unreadable / "mirevant.ini", fs::perms::all);
    // Writable but not readable: only the window's choice keeps it from being overwritten.
    fs::permissions(unreadable / "tolbrick.ini",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
    WriteBytes((readOnly / "mirevant.ini").string(), settings);
    WriteBytes((readOnly / "tolbrick.ini").string(), "old.example\r\n");
    fs::permissions(readOnly / "mirevant.ini", readable);
    fs::permissions(readOnly / "tolbrick.ini", fs::perms::all);
    WriteBytes((program / "mirevant.ini").string(), settings);
    WriteBytes((program / "tolbrick.ini").string(), "old.example\r\n");
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);

    const auto result = quillmere::testing::RunDisabledTestsAsNobody("SettingsFilesLocked.*", kLockedFolderVariable,
                                                                     dir.Path().string());

    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
    // The settings were stored all the same; the list that could not be read was not.
    EXPECT_EQ(ReadBytes((unreadable / "mirevant.ini").string()),
              "[config]\r\ntwoname=.de\r\nthreename=.com#.net#.org#.edu#.gov#.biz\r\nfourname=.info#.name\r\n");
    fs::permissions(unreadable / "tolbrick.ini", readable);
    EXPECT_EQ(ReadBytes((unreadable / "tolbrick.ini").string()), "old.example\r\n");
    // Nothing was written after the refused settings store.
    EXPECT_EQ(ReadBytes((readOnly / "mirevant.ini").string()), settings);
    EXPECT_EQ(ReadBytes((readOnly / "tolbrick.ini").string()), "old.example\r\n");
    EXPECT_EQ(ReadBytes((program / "mirevant.ini").string()), settings);
    EXPECT_EQ(ReadBytes((program / "tolbrick.ini").string()), "old.example\r\n");
    EXPECT_EQ(ReadBytes((home / "quillmere" / "mirevant.ini").string()),
              "[config]\r\ntwoname=.fr\r\nthreename=.com#.net#.org#.edu#.gov#.biz\r\nfourname=.info#.name\r\n");
}
#endif

}  // namespace
}  // namespace mirevant
