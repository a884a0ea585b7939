// The command buttons through the window: the dialogs in their order (a cancel changes
// nothing), the redraws, the counts in panels 1, 3 and 5, errors in the error display, and
// the names the dialogs remember.

#include <QLineEdit>
#include <QPlainTextEdit>

#include "processing/commands/address_correction.h"
#include "processing/files/list_file.h"
#include "shell/memo_text.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/temp_dir.h"

namespace mirevant {
namespace {

const QString kOpen = QStringLiteral("dialog 打开文件");
const QString kSave1 = QStringLiteral("dialog 符合条件数据另存为");
const QString kSave2 = QStringLiteral("dialog 不符合条件数据另存为");
const QString kPattern = QStringLiteral("dialog 分域文件名样式");  // the split's second dialog
const QString kRedraw = QStringLiteral("redraw");

struct Command {
    const char* name;
    const char* button;               // its name
    testing::EventLog beforeDialogs;  // what happens before the first dialog
    testing::EventLog afterDialogs;   // what happens after the third, before the files are opened
    QString secondDialog = kSave1;
};

const Command kFormat{"format", "SpeedButton2", {}, {kRedraw}};
const Command kCorrect{"correct", "SpeedButton7", {kRedraw}, {kRedraw}};
const Command kCommon{"common", "SpeedButton6", {kRedraw}, {kRedraw}};
const Command kSplit{"split", "SpeedButton4", {}, {kRedraw}, kPattern};
const Command kCommands[] = {kFormat, kCorrect, kCommon, kSplit};

// Three files: an input and two outputs that hold older content.
struct Files {
    // The folder must stay the first member: members are initialised in the order of declaration,
    // and the three paths below are built from it.
    TempDir dir;
    std::string input = dir.File("in.txt");
    std::string match = dir.File("match.txt");
    std::string reject = dir.File("reject.txt");

    // The outputs start with old lines, so a test can tell a file left alone from one that was
    // opened and emptied.
    explicit Files(const std::string& inputBytes) {
        WriteBytes(input, inputBytes);
        WriteBytes(match, "old match\r\n");
        WriteBytes(reject, "old reject\r\n");
    }
    // The answers stand in dialog order: input, matching lines, rejected lines. The assignment
    // replaces whatever was scripted before, so a test can call this again ahead of a second run.
    void answer(ScriptedChooser& chooser) const { chooser.answers = {Q(input), Q(match), Q(reject)}; }
};

TEST(CommandButtons, CancelAtAnyDialogChangesNoFileAndNoPanel) {
    for (const Command& command : kCommands) {
        for (int cancelled = 1; cancelled <= 3; ++cancelled) {
            SCOPED_TRACE(std::string(command.name) + " cancelled at dialog " + std::to_string(cancelled));
            ShownMainWindow shown;
            const Files files("User@Example.COM\r\n");
            files.answer(*shown.chooser);
            shown.chooser->answers[static_cast<std::size_t>(cancelled - 1)] = ScriptedChooser::kCancel;
            shown.setCounts(QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2"));

            shown.click(command.button);

            testing::EventLog expected = command.beforeDialogs;
            const QString dialogs[] = {kOpen, command.secondDialog, kSave2};
            expected.insert(expected.end(), dialogs, dialogs + cancelled);
            EXPECT_EQ(shown.log, expected);
            EXPECT_EQ(shown.counts(), (QStringList{QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2")}));
            EXPECT_EQ(ReadBytes(files.input), "User@Example.COM\r\n");
            EXPECT_EQ(ReadBytes(files.match), "old match\r\n");
            EXPECT_EQ(ReadBytes(files.reject), "old reject\r\n");
            EXPECT_TRUE(shown.errors.shown.empty());
        }
    }
}

TEST(CommandButtons, RedrawAroundTheDialogsInTheirOwnOrder) {
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.name);
        ShownMainWindow shown;
        const Files files("a@example.com\n");
        files.answer(*shown.chooser);
        shown.click(command.button);
        testing::EventLog expected = command.beforeDialogs;
        expected.insert(expected.end(), {kOpen, command.secondDialog, kSave2});
        expected.insert(expected.end(), command.afterDialogs.begin(), command.afterDialogs.end());
        EXPECT_EQ(shown.log, expected);
    }
}

TEST(FormatButton, WritesTheCountsToPanelsOneThreeAndFive) {
    ShownMainWindow shown;
    // The three lines end in CR LF, in LF and in nothing, and each must count as a line. The
    // outputs use CR LF throughout and hold the address in lower case. The second line fails on
    // its leading underscore, while x.cn passes although it has no @ sign.
    const Files files("User@Example.COM\r\n_bad@example.com\nx.cn");
    files.answer(*shown.chooser);
    shown.click("SpeedButton2");
    EXPECT_EQ(shown.counts(), (QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));
    // The panel before the first count holds its label, which a run must leave as it is.
    EXPECT_EQ(shown.panels()[0], QStringLiteral("总数："));
    EXPECT_EQ(ReadBytes(files.match), "user@example.com\r\nx.cn\r\n");
    EXPECT_EQ(ReadBytes(files.reject), "_bad@example.com\r\n");
    EXPECT_TRUE(shown.errors.shown.empty());
}

TEST(FormatButton, ShowsAMissingInputInTheErrorBoxAndKeepsThePanels) {
    ShownMainWindow shown;
    const Files files("a@example.com\n");
    std::filesystem::remove(files.match);
    std::filesystem::remove(files.reject);
    shown.chooser->answers = {Q(files.dir.File("missing.txt")), Q(files.match), Q(files.reject)};
    shown.setCounts(QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2"));

    shown.click("SpeedButton2");

    ASSERT_EQ(shown.errors.shown.size(), 1u);
    EXPECT_EQ(shown.errors.shown[0].caption, QStringLiteral("『Quillmere』V2.1"));
    // What happened in Chinese, the system's message, then the file it is about; told as the
    // input is chosen, before the save dialogs.
    EXPECT_EQ(shown.errors.shown[0].text,
              QStringLiteral("找不到输入文件“missing.txt”。\nFile not found.\n") + Q(files.dir.File("missing.txt")));
    EXPECT_EQ(shown.chooser->answers.size(), 2u);
    shown.chooser->answers.clear();
    EXPECT_EQ(shown.counts(), (QStringList{QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2")}));
    EXPECT_FALSE(Exists(files.match));
    EXPECT_FALSE(Exists(files.reject));

    // The window stays usable: the next run works.
    files.answer(*shown.chooser);
    shown.click("SpeedButton2");
    EXPECT_EQ(shown.counts(), (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}));
    EXPECT_EQ(shown.errors.shown.size(), 1u);
}

// The save dialogs offer names made from the input's, in its folder, until a name is chosen for
// that input; a new input gets new names.
TEST(FormatButton, SaveDialogsOfferNamesMadeFromTheInputs) {
    ShownMainWindow shown;
    const Files files("a@example.com\n");
    const std::string other = files.dir.File("名单.lst");
    WriteBytes(other, "b@example.com\n");
    shown.chooser->answers = {Q(other), ScriptedChooser::kOffered, ScriptedChooser::kOffered};
    shown.click("SpeedButton2");
    EXPECT_EQ(shown.chooser->offered, (std::vector<QString>{QString(), Q(files.dir.File("名单_符合.txt")),
                                                            Q(files.dir.File("名单_不符.txt"))}));
    EXPECT_EQ(ReadBytes(files.dir.File("名单_符合.txt")), "b@example.com\r\n");
    EXPECT_TRUE(shown.tablesShown.empty());
}

TEST(FormatButton, SecondRunOffersTheNamesChosenInTheFirst) {
    ShownMainWindow shown;
    const Files files("a@example.com\nb@example.com\n");
    files.answer(*shown.chooser);
    shown.click("SpeedButton2");
    EXPECT_EQ(shown.chooser->offered,
              (std::vector<QString>{QString(), Q(files.dir.File("in_符合.txt")), Q(files.dir.File("in_不符.txt"))}));

    WriteBytes(files.input, "_c@example.com\n");
    shown.chooser->answers = {ScriptedChooser::kOffered, ScriptedChooser::kOffered, ScriptedChooser::kOffered};
    shown.click("SpeedButton2");
    EXPECT_EQ(shown.chooser->offered,
              (std::vector<QString>{QString(), Q(files.dir.File("in_符合.txt")), Q(files.dir.File("in_不符.txt")),
                                    Q(files.input), Q(files.match), Q(files.reject)}));
    EXPECT_EQ(ReadBytes(files.match), "");
    EXPECT_EQ(ReadBytes(files.reject), "_c@example.com\r\n");
    EXPECT_EQ(shown.counts(), (QStringList{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")}));
}

TEST(FormatButton, WarnsAfterTheResultsWhenACtrlZEndedTheInput) {
    ShownMainWindow shown;
    // The literal is split after the Ctrl-Z because a hex escape takes every hex digit that
    // follows. Joined, the b of the next address would become part of the escape.
    const Files files(
        "a@example.com\r\n\x1A"
        "b@example.com\r\n");
    files.answer(*shown.chooser);
    shown.click("SpeedButton2");
    EXPECT_EQ(shown.counts(), (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}));
    EXPECT_EQ(ReadBytes(files.match), "a@example.com\r\n");
    ASSERT_EQ(shown.errors.shown.size(), 1u);
    EXPECT_EQ(shown.errors.shown[0].caption, QStringLiteral("『Quillmere』V2.1"));
    EXPECT_EQ(shown.errors.shown[0].text,
              QStringLiteral("输入文件第 2 行的行首是 Ctrl-Z（文件结束符），读取到此为止：其后的 16 字节没有读取。\n") +
                  Q(files.input));
}

// Lone CRs that the format screen drops from its lines are told of in the same box as a
// Ctrl-Z that ended its input.
TEST(FormatButton, WarnsOfDroppedLoneCarriageReturnsAndACtrlZInOneBox) {
    ShownMainWindow shown;
    const Files files(
        "a@example.com\rb\r\n\x1A"
        "b@example.com\r\n");
    files.answer(*shown.chooser);
    shown.click("SpeedButton2");
    ASSERT_EQ(shown.errors.shown.size(), 1u);
    EXPECT_EQ(shown.errors.shown[0].text,
              QStringLiteral("1 个单独的回车符被删除，文件可能使用旧式换行。\n"
                             "输入文件第 2 行的行首是 Ctrl-Z（文件结束符），读取到此为止：其后的 16 字节没有读取。\n") +
                  Q(files.input));
}

// The format screen reads fixed lists of its own: each of the 36 leading letters and digits and
// each of the 14 suffixes lets a line pass, and nothing that the edits or the memo hold does.
TEST(FormatButton, ScreensByItsFixedListsNotByTheEditsOrTheMemo) {
    ShownMainWindow shown;
    // The edits allow .de, .cn and .xyz and leave out suffixes such as .com, and the memo lists
    // two domains that the screen rejects. A screen that consulted either would sort some of the
    // lines below differently.
    Control<QLineEdit>(shown.form, "Edit1").setText(QStringLiteral(".de#.cn"));
    Control<QLineEdit>(shown.form, "Edit2").setText(QStringLiteral(".xyz"));
    Control<QLineEdit>(shown.form, "Edit3").clear();
    QPlainTextEdit& memo = Control<QPlainTextEdit>(shown.form, "Memo1");
    SetMemoText(memo, QStringLiteral("example.de\nexample.xyz\n"));
    EXPECT_TRUE(memo.isVisible());

    std::string input;
    std::string match;
    std::string reject;
    // Adds a line to the input and its written form to the output it belongs in. Input and
    // expected files grow together, so the order of lines within each output is checked too.
    const auto add = [&](const std::string& line, const std::string& written, bool passes) {
        input += line + "\r\n";
        (passes ? match : reject) += written + "\r\n";
    };
    std::string leads;
    for (char c = 'a'; c <= 'z'; ++c) {
        leads += c;
    }
    leads += "0123456789";
    for (const char lead : leads) {
        add(lead + std::string("x@example.com"), lead + std::string("x@example.com"), true);
    }
    for (const char* suffix :
         {".cn", ".tv", ".tw", ".gs", ".hk", ".cc", ".sg", ".jp", ".com", ".net", ".org", ".edu", ".gov", ".biz"}) {
        add(std::string("a@example") + suffix, std::string("a@example") + suffix, true);
    }
    // Upper case passes on both tests, the leading letter and the suffix, and is written in lower
    // case. This is the one line whose written form differs from its input.
    add("Z@EXAMPLE.TW", "z@example.tw", true);
    // The first two lines fail on their leading character, with a suffix that passes. The other
    // four start with a valid letter and fail on the suffix alone.
    for (const char* line :
         {"_a@example.com", ".a@example.com", "a@example.de", "a@example.xyz", "a@example.info", "a@example.name"}) {
        add(line, line, false);
    }
    const Files files(input);
    files.answer(*shown.chooser);
    shown.click("SpeedButton2");
    // The passing lines are 36 leads, 14 suffixes and the upper-case one, 51 together. With the 6
    // rejected lines the total is 57.
    EXPECT_EQ(shown.counts(), (QStringList{QStringLiteral("57"), QStringLiteral("51"), QStringLiteral("6")}));
    EXPECT_EQ(ReadBytes(files.match), match);
    EXPECT_EQ(ReadBytes(files.reject), reject);
    EXPECT_TRUE(shown.errors.shown.empty());
}

// The counts of the run before are emptied as a run starts: a run that fails shows none.
TEST(CorrectButton, EmptiesTheCountsAsARunStarts) {
    ShownMainWindow shown;
    const Files files("a@example.com\n");
    files.answer(*shown.chooser);
    shown.setCounts(QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2"));

    // A file that cannot be created.
    shown.chooser->answers = {Q(files.input), Q(files.dir.File("no/such/folder.txt")), Q(files.reject)};
    shown.click("SpeedButton7");
    ASSERT_EQ(shown.errors.shown.size(), 1u);
    EXPECT_EQ(shown.errors.shown[0].text,
              QStringLiteral("找不到输出文件“folder.txt”所在的文件夹“") + testing::Native(files.dir.File("no/such")) +
                  QStringLiteral("”。\nInvalid filename.\n") + Q(files.dir.File("no/such/folder.txt")));
    EXPECT_EQ(shown.counts(), (QStringList{QString(), QString(), QString()}));

    // A failure once the files are open (the full device refuses the lines).
    shown.setCounts(QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2"));
    shown.chooser->answers = {Q(files.input), QStringLiteral("/dev/full"), Q(files.reject)};
    shown.click("SpeedButton7");
    ASSERT_EQ(shown.errors.shown.size(), 2u);
    EXPECT_EQ(shown.errors.shown[1].text, QStringLiteral("磁盘已满：无法写入输出文件“full”。\n") +
                                              testing::kDiskFullDetail + QStringLiteral("\n/dev/full"));
    EXPECT_EQ(shown.counts(), (QStringList{QString(), QString(), QString()}));
}

TEST(CorrectButton, WritesTheCountsOfTheReadFirstPass) {
    ShownMainWindow shown;
    const Files files("");
    files.answer(*shown.chooser);
    shown.click("SpeedButton7");
    // An empty input still counts as one line: the pass takes a line before it looks for the end
    // of the file. That empty line becomes a lone @ and is rejected, which gives 1, 0 and 1.
    EXPECT_EQ(shown.counts(), (QStringList{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_EQ(ReadBytes(files.reject), "@\r\n");
}

TEST(CorrectButton, ReadsTheEditsAndTheMemoAsTheyStandWhenClicked) {
    const std::string input = "user@example.jp\nuser@example.info\nuser@mail.example.org\nuser@example.comm\n";
    const std::vector<std::string> lines = {"user@example.jp", "user@example.info", "user@mail.example.org",
                                            "user@example.comm"};
    // The members two, three and four go into Edit1, Edit2 and Edit3 below, with # between
    // suffixes. The third is empty, so the test also covers an edit that lists nothing.
    const quillmere::SuffixTexts edited{".cn#.tv", ".com#.net", ""};
    const std::vector<std::string> domains = {"mail.example.org"};

    // What the window must write when it passes on its edited texts.
    std::string match;
    std::string reject;
    for (const auto& line : lines) {
        // The expected files come from the same function the processing code offers, called with
        // the edited texts. The test thus checks what the window passes on, not the rules of
        // correction themselves.
        const quillmere::Correction c = quillmere::CorrectAddress(line, domains, edited);
        (c.verdict == quillmere::Verdict::Accepted ? match : reject) += c.line + "\r\n";
    }
    std::string builtinMatch;
    for (const auto& line : lines) {
        const quillmere::Correction c = quillmere::CorrectAddress(line, {}, quillmere::SuffixTexts{});
        if (c.verdict == quillmere::Verdict::Accepted) {
            builtinMatch += c.line + "\r\n";
        }
    }
    // Guards the test itself. If both sets of lists accepted the same lines, a window that ignored
    // its edits and memo would pass as well.
    ASSERT_NE(match, builtinMatch) << "the input must tell the edited lists from the built-in ones";

    ShownMainWindow shown;
    const Files files(input);
    files.answer(*shown.chooser);
    // The texts change after the window is shown and before the click, so values read when the
    // window was built would give the wrong files.
    Control<QLineEdit>(shown.form, "Edit1").setText(QString::fromStdString(edited.two));
    Control<QLineEdit>(shown.form, "Edit2").setText(QString::fromStdString(edited.three));
    Control<QLineEdit>(shown.form, "Edit3").setText(QString::fromStdString(edited.four));
    SetMemoText(Control<QPlainTextEdit>(shown.form, "Memo1"), QStringLiteral("mail.example.org\n"));
    shown.click("SpeedButton7");
    EXPECT_EQ(ReadBytes(files.match), match);
    EXPECT_EQ(ReadBytes(files.reject), reject);
}

TEST(CommonButton, KeepsTheCountsForAMissingInputAndEmptiesThemForARun) {
    ShownMainWindow shown;
    const Files files("a@example.com\n");
    shown.setCounts(QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2"));
    shown.chooser->answers = {Q(files.dir.File("missing.txt")), Q(files.match), Q(files.reject)};
    shown.click("SpeedButton6");
    ASSERT_EQ(shown.errors.shown.size(), 1u);
    EXPECT_EQ(shown.errors.shown[0].text,
              QStringLiteral("找不到输入文件“missing.txt”。\nFile not found.\n") + Q(files.dir.File("missing.txt")));
    EXPECT_EQ(shown.counts(), (QStringList{QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2")}));
    EXPECT_EQ(ReadBytes(files.match), "old match\r\n");
    shown.chooser->answers.clear();  // the save dialogs were not asked

    // A failure in the pass (the full device refuses the matching line) leaves them empty.
    SetMemoText(Control<QPlainTextEdit>(shown.form, "Memo1"), QStringLiteral("example.com\n"));
    shown.setCounts(QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2"));
    shown.chooser->answers = {Q(files.input), QStringLiteral("/dev/full"), Q(files.reject)};
    shown.click("SpeedButton6");
    ASSERT_EQ(shown.errors.shown.size(), 2u);
    EXPECT_EQ(shown.errors.shown[1].text, QStringLiteral("磁盘已满：无法写入输出文件“full”。\n") +
                                              testing::kDiskFullDetail + QStringLiteral("\n/dev/full"));
    EXPECT_EQ(shown.counts(), (QStringList{QString(), QString(), QString()}));
}

TEST(CommonButton, SortsByTheMemoAsItStandsAndWritesTheCounts) {
    ShownMainWindow shown;
    const Files files("A@QQ.com\nb@example.com\nc@@example.org\n");
    files.answer(*shown.chooser);
    SetMemoText(Control<QPlainTextEdit>(shown.form, "Memo1"), QStringLiteral("qq.com\n\nexample.org"));
    shown.click("SpeedButton6");
    EXPECT_EQ(shown.counts(), (QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_EQ(ReadBytes(files.match), "a@qq.com\r\nc@example.org\r\n");
    EXPECT_EQ(ReadBytes(files.reject), "b@example.com\r\n");
    EXPECT_TRUE(shown.errors.shown.empty());
}

// The split's input: two lines of one listed domain, one of another, one of none.
struct SplitRun {
    ShownMainWindow shown;
    Files files{"a@qq.com\nb@example.com\nc@qq.com\nd@example.org\n"};
    // Built from the folder inside files, so it must be declared after that member.
    std::string name = files.dir.File("split.txt");

    SplitRun() {
        SetMemoText(Control<QPlainTextEdit>(shown.form, "Memo1"), QStringLiteral("qq.com\nexample.org\n"));
        shown.setCounts(QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2"));
    }
    // The second dialog gives a pattern for names, not a file to write: each bucket file takes its
    // name from it. Any of the three paths may be one that fails.
    void run(const std::string& input, const std::string& nameFile, const std::string& reject) {
        shown.chooser->answers = {Q(input), Q(nameFile), Q(reject)};
        shown.click("SpeedButton4");
    }
};

TEST(SplitButton, WritesABucketFilePerDomainAndTheCounts) {
    SplitRun split;
    split.run(split.files.input, split.name, split.files.reject);
    EXPECT_TRUE(split.shown.errors.shown.empty());
    EXPECT_EQ(split.shown.counts(), (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("1")}));
    EXPECT_EQ(ReadBytes(split.files.dir.File("split_qq.com_2.txt")), "a@qq.com\r\nc@qq.com\r\n");
    EXPECT_EQ(ReadBytes(split.files.dir.File("split_example.org_1.txt")), "d@example.org\r\n");
    EXPECT_EQ(ReadBytes(split.files.reject), "b@example.com\r\n");
    EXPECT_FALSE(Exists(split.name));

    // It says how many files it wrote and where, and lists them in its summary.
    const QString folder = Q(split.files.dir.Path().string());
    EXPECT_EQ(split.shown.panels()[6],
              QStringLiteral("已写入 2 个分域文件和其余数据文件，位于“") + folder + QStringLiteral("”"));
    EXPECT_EQ(split.shown.form.LastRun().folder, folder);
    QStringList files = split.shown.form.LastRun().files;
    files.sort();
    EXPECT_EQ(files, (QStringList{Q(split.files.reject), Q(split.files.dir.File("split_example.org_1.txt")),
                                  Q(split.files.dir.File("split_qq.com_2.txt"))}));
}

// The split's second dialog asks for a pattern: a name whose last four bytes are not "." and a
// three-letter extension would be cut, and is refused before anything runs.
TEST(SplitButton, RefusesAPatternThatWouldCutTheNames) {
    for (const char* pattern : {"mylist", "my.list", "名单.文本"}) {
        SCOPED_TRACE(pattern);
        SplitRun split;
        split.run(split.files.input, split.files.dir.File(pattern), split.files.reject);
        ASSERT_EQ(split.shown.errors.shown.size(), 1u);
        EXPECT_TRUE(split.shown.errors.shown[0].text.startsWith(QStringLiteral("文件名样式“") +
                                                                QString::fromUtf8(pattern) + QStringLiteral("”须以")));
        EXPECT_EQ(ReadBytes(split.files.reject), "old reject\r\n");
        split.shown.chooser->answers.clear();  // the last dialog was not asked
    }
}

TEST(SplitButton, ShowsEachCountOnceItsStepHasSucceeded) {
    // File names within the run's folder.
    struct Row {
        const char* name;
        const char* input;
        const char* nameFile;
        const char* reject;
        const char* sentence;  // the Chinese line; the folder "…" stands for the run's folder
        const char* message;   // the core's, before the file's name ("" for none)
        const char* failedFile;
        QStringList counts;
    };
    const Row rows[] = {
        {"the input is missing: told as it is chosen, and no panel is written",
         "missing.txt",
         "split.txt",
         "reject.txt",
         "找不到输入文件“missing.txt”。\nFile not found",
         "",
         "missing.txt",
         {"7", "5", "2"}},
        {"a bucket file cannot be created: only the loaded count is shown",
         "in.txt",
         "no/split.txt",
         "reject.txt",
         "找不到输出文件“split_qq.com_2.txt”所在的文件夹“…/no”。",
         "Cannot create file ",
         "no/split_qq.com_2.txt",
         {"4", "", ""}},
        {"the remainder cannot be created: all three counts are shown",
         "in.txt",
         "split.txt",
         "no/reject.txt",
         "找不到输出文件“reject.txt”所在的文件夹“…/no”。",
         "Cannot create file ",
         "no/reject.txt",
         {"4", "3", "1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SplitRun split;
        const TempDir& dir = split.files.dir;
        split.run(dir.File(row.input), dir.File(row.nameFile), dir.File(row.reject));
        ASSERT_EQ(split.shown.errors.shown.size(), 1u);
        QString sentence = QString::fromUtf8(row.sentence);
        sentence = QDir::toNativeSeparators(sentence.replace(QStringLiteral("…"), Q(dir.Path().string())));
        const std::string detail = *row.message == '\0' ? "" : row.message + dir.File(row.failedFile);
        EXPECT_EQ(split.shown.errors.shown[0].text,
                  sentence + Q(detail.empty() ? "" : "\n" + detail) + Q(".\n" + dir.File(row.failedFile)));
        split.shown.chooser->answers.clear();
        EXPECT_EQ(split.shown.counts(), row.counts);
        EXPECT_EQ(ReadBytes(split.files.reject), "old reject\r\n");
    }
}

}  // namespace
}  // namespace mirevant
