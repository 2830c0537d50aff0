#include <QCoreApplication>
#include <gtest/gtest.h>

// A picture run waits for its workers in an event loop; nothing here needs a display.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
