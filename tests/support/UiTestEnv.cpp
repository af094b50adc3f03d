/*
 * Registers a googletest global environment during static initialisation. It creates the Qt
 * application on the offscreen platform and registers the images before the first test, then
 * destroys the application in TearDown. WaitUntil and ProcessEvents pump the event loop on the
 * calling thread, so that queued work and signals get delivered.
 */
#include "tests/support/UiTestEnv.h"

#include <cstdlib>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "res/Images.h"

namespace testenv {

namespace {

class ApplicationEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Static, so the argument count and vector outlive m_app, which is built from them.
        static int argc = 1;
        static char name[] = "tavlin-tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<ui::Application>(argc, argv);
        res::RegisterImages();
    }
    // Destroyed while the test program still runs, so that nothing of the window system outlives it.
    void TearDown() override { m_app.reset(); }

  private:
    std::unique_ptr<ui::Application> m_app;
};

// googletest takes ownership of the environment object and calls SetUp before the first test.
const ::testing::Environment* const kApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeout.count())
            return pred();
        // Each round handles up to 10 ms of events, then sleeps briefly so other threads can move
        // on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void ProcessEvents(int ms) {
    QElapsedTimer timer;
    timer.start();
    // Zero or a negative ms returns without handling any event.
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace testenv
