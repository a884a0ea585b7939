// A command running beside the window: the window stays usable, shows progress, and a cancel
// or a close stops the run with the outputs left as they were. The input is a FIFO that the
// test feeds, so the run is caught in the middle, not at a guessed moment.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPushButton>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "tests/shell/shell_test_support.h"
#include "tests/support/fifo_feed.h"
#include "tests/support/temp_dir.h"

namespace mirevant {
namespace {

using quillmere::testing::Feed;
using quillmere::testing::FilesIn;

// Handles events until `done` holds, for at most a minute (a state, not a timing).
template <class Condition>
bool EventsUntil(Condition done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(5);
    }
    return done();
}

// A format run from the window, reading a FIFO, with an earlier result as its match file.
struct RunningFormat {
    ShownMainWindow shown;
    TempDir dir;
    std::string fifoPath = dir.File("in.fifo");
    std::string match = dir.File("match.txt");
    std::string reject = dir.File("reject.txt");
    int fifo = -1;

    RunningFormat() {
        std::signal(SIGPIPE, SIG_IGN);  // a write after the run closed the FIFO fails instead
        EXPECT_EQ(::mkfifo(fifoPath.c_str(), 0600), 0);
        WriteBytes(match, "earlier results\r\n");
        shown.chooser->answers = {QString::fromStdString(fifoPath), QString::fromStdString(match),
                                  QString::fromStdString(reject)};
        QTest::mouseClick(&Control<SpeedButton>(shown.form, "SpeedButton2"),
                          Qt::LeftButton);          // returns once the run has started
        fifo = ::open(fifoPath.c_str(), O_WRONLY);  // meets the worker opening it
        Feed(fifo, 20000);
    }
    ~RunningFormat() {
        if (fifo >= 0) {
            ::close(fifo);
        }
        shown.form.WaitForCommand();
    }
    // Ends the run: the worker, waiting for input, reads once more and sees the request.
    void LetItStop() {
        Feed(fifo, 10);
        ::close(fifo);
        fifo = -1;
        shown.form.WaitForCommand();
    }
    void ExpectNothingReplaced() const {
        EXPECT_EQ(FilesIn(dir.Path()), (quillmere::testing::Files{{"match.txt", "earlier results\r\n"}}));
    }
};

TEST(CommandBesideTheWindow, TheWindowStaysUsableShowsProgressAndCancels) {
    RunningFormat run;
    TForm1& form = run.shown.form;
    EXPECT_TRUE(form.CommandRunning());
    for (QAbstractButton* button :
         {&Control<SpeedButton>(form, "SpeedButton2"), &Control<SpeedButton>(form, "SpeedButton7"),
          &Control<SpeedButton>(form, "SpeedButton6"), &Control<SpeedButton>(form, "SpeedButton4"),
          &Control<SpeedButton>(form, "ToolsButton")}) {
        EXPECT_FALSE(button->isEnabled());
    }
    EXPECT_TRUE(Control<SpeedButton>(form, "SpeedButton1").isEnabled());  // the About box still opens
    EXPECT_TRUE(Control<QPushButton>(form, "CancelButton").isVisible());
    EXPECT_EQ(Control<QPushButton>(form, "CancelButton").text(), QStringLiteral("取消"));
    EXPECT_TRUE(EventsUntil([&] { return run.shown.panels()[6].startsWith(QStringLiteral("正在处理：")); }))
        << run.shown.panels()[6].toStdString();

    QTest::mouseClick(&Control<QPushButton>(form, "CancelButton"), Qt::LeftButton);
    run.LetItStop();
    EXPECT_FALSE(form.CommandRunning());
    EXPECT_FALSE(Control<QPushButton>(form, "CancelButton").isVisible());
    EXPECT_TRUE(Control<SpeedButton>(form, "SpeedButton2").isEnabled());
    EXPECT_TRUE(Control<SpeedButton>(form, "ToolsButton").isEnabled());
    EXPECT_EQ(run.shown.panels()[6], QStringLiteral("已取消：输出文件未改动"));
    EXPECT_TRUE(run.shown.errors.shown.empty());
    run.ExpectNothingReplaced();

    // The next command that ends shows the support line there again.
    WriteBytes(run.dir.File("in.txt"), "a@example.com\r\n");
    run.shown.chooser->answers = {QString::fromStdString(run.dir.File("in.txt")), QString::fromStdString(run.match),
                                  QString::fromStdString(run.reject)};
    run.shown.click("SpeedButton2");
    EXPECT_EQ(run.shown.panels()[6], QStringLiteral("技术支持热线：010-00000000 QQ:0100000"));
}

TEST(CommandBesideTheWindow, ClosingDuringARunAsksFirst) {
    RunningFormat run;
    TForm1& form = run.shown.form;
    int asked = 0;
    form.SetStopOnCloseQuestion([&] { return ++asked == 2; });  // "no" the first time, "yes" the second
    form.close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.CommandRunning());

    // The worker waits in a read of the FIFO; a feeder keeps it reading, so that it sees the
    // stop request that the close makes while the window waits for it.
    std::atomic<bool> closed{false};
    std::thread feeder([&] {
        while (!closed) {
            const std::string line = "x@example.com\r\n";
            if (::write(run.fifo, line.data(), line.size()) < 0) {
                break;  // the run has ended and closed its end
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    form.close();
    closed = true;
    feeder.join();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.CommandRunning());
    run.ExpectNothingReplaced();
}

TEST(CommandBesideTheWindow, TheSmallestWindowCutsNoButton) {
    ShownMainWindow shown;
    shown.form.resize(1, 1);
    QCoreApplication::processEvents();
    for (QAbstractButton* button :
         {&Control<SpeedButton>(shown.form, "SpeedButton2"), &Control<SpeedButton>(shown.form, "SpeedButton7"),
          &Control<SpeedButton>(shown.form, "SpeedButton6"), &Control<SpeedButton>(shown.form, "SpeedButton4"),
          &Control<SpeedButton>(shown.form, "SpeedButton1"), &Control<SpeedButton>(shown.form, "ToolsButton")}) {
        EXPECT_LE(button->geometry().right(), shown.form.width() - 1);
        EXPECT_LE(button->geometry().bottom(), Control<BevelPanel>(shown.form, "Panel5").height() - 1);
    }
}

}  // namespace
}  // namespace mirevant
