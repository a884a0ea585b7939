#include "shell/application.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "processing/version.h"
#include "shell/about_box.h"
#include "shell/main_window.h"
#include "shell/maker.h"
#include "shell/stop_signals.h"

// The pictures live in a static library; nothing else references them, so they are
// registered by hand before the first window needs them.
static void InitPictures() {
    Q_INIT_RESOURCE(mirevant);
}

namespace mirevant {

namespace {

QString& Title() {
    static QString title;
    return title;
}

// Song-style faces first (the window's design face, then what Linux systems have), then a
// sans-serif CJK face as the last resort.
const QStringList kCjkFallbacks = {
    QStringLiteral("SimSun"),           QStringLiteral("NSimSun"),
    QStringLiteral("AR PL UMing CN"),   QStringLiteral("Noto Serif CJK SC"),
    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
};

}  // namespace

QString ApplicationTitle() {
    return Title();
}

void SetApplicationTitle(const QString& title) {
    Title() = title;
}

QFont WithCjkFallbacks(QFont font, const QStringList& families) {
    QStringList all = font.families();
    if (all.isEmpty()) {
        all << font.family();
    }
    for (const QStringList* list : {&families, &kCjkFallbacks}) {
        for (const QString& family : *list) {
            if (!all.contains(family)) {
                all << family;
            }
        }
    }
    font.setFamilies(all);
    return font;
}

QFont WindowFont() {
    QFont font = WithCjkFallbacks(QFont(QStringLiteral("宋体")), {});
    font.setPixelSize(12);
    return font;
}

QFont StatusBarFont() {
    QFont font = WithCjkFallbacks(QFontDatabase::systemFont(QFontDatabase::GeneralFont), {});
    font.setPixelSize(12);
    return font;
}

bool LoadQtTranslations() {
    // The whole user interface is Chinese by design, so Qt's own texts (file dialogs, the
    // overwrite question, message box buttons, edit menus) are too, whatever the locale.
    // Sizes and dates in the file dialogs follow the default locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void PrepareApplication() {
    InitPictures();
    LoadQtTranslations();
    SetApplicationTitle(kApplicationTitle);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/mirevant/mirevant.png")));
    QApplication::setApplicationName(QStringLiteral("mirevant"));
    QApplication::setApplicationVersion(QString::fromUtf8(quillmere::kVersion.data(), quillmere::kVersion.size()));
}

int RunMirevant(int& argc, char** argv) {
    // Answered before Qt starts, so that it works without a display (as in a package's check).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("mirevant %.*s\n", static_cast<int>(quillmere::kVersion.size()), quillmere::kVersion.data());
            return 0;
        }
    }
    QApplication application(argc, argv);
    PrepareApplication();
    auto mainWindow = std::make_unique<TForm1>();  // FormCreate runs at the end of its construction
    auto aboutBox = std::make_unique<TForm2>();    // hidden until shown
    mainWindow->SetAboutBox(aboutBox.get());
    // Ended by the system as by its close box: the settings are stored, a run is stopped.
    CallOnStopRequests(mainWindow.get(), [window = mainWindow.get()] { window->CloseOnRequest(); });
    mainWindow->show();
    const int status = QApplication::exec();
    // Reverse order of creation: the About box first, then the main window (FormDestroy).
    aboutBox.reset();
    mainWindow.reset();
    return status;
}

}  // namespace mirevant
