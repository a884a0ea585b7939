// The shared entry of the window tests: one QApplication for every test, on Qt's offscreen
// platform unless the environment names another. Every window a test makes keeps its
// settings files in a scratch folder; a settings file that appears beside this program
// during the run fails the run.
#include <gtest/gtest.h>
#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "processing/settings/settings_files.h"
#include "shell/application.h"

namespace {

std::vector<std::filesystem::path> SettingsFilesBesideTheProgram() {
    const std::string folder = quillmere::ProgramFolder();
    return {folder + std::string(quillmere::kSettingsFileName), folder + std::string(quillmere::kDomainListFileName)};
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    mirevant::PrepareApplication();

    std::vector<bool> existedBefore;
    for (const auto& path : SettingsFilesBesideTheProgram()) {
        existedBefore.push_back(std::filesystem::exists(path));
    }
    int status = RUN_ALL_TESTS();
    const auto paths = SettingsFilesBesideTheProgram();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!existedBefore[i] && std::filesystem::exists(paths[i])) {
            std::fprintf(stderr, "a test wrote %s beside the test program\n", paths[i].string().c_str());
            std::filesystem::remove(paths[i]);
            status = 1;
        }
    }
    return status;
}
