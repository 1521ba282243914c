// GoogleTest main with a QApplication for the studio's forms, and a registry hive of the run's own,
// so that stored settings never reach the user's.
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "support/TempDir.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ovalon::testing::TempDir hive("ovalon-studio-test");
    setenv("OVALON_REGISTRY_FILE", hive.File("registry.ini").c_str(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
