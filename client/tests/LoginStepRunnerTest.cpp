// The login's step runner: steps run in order on its worker while the UI thread's event
// loop keeps running, each result comes back to the UI thread with its values, and a
// runner destroyed before its results arrive delivers none.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <string>
#include <vector>

#include "client/app/LoginStepRunner.h"
#include "client/tests/LoginTestEnv.h"

namespace {

struct Step {
    int order;
    std::string text;
};

TEST(LoginStepRunner, StepsRunInOrderOffTheUiThreadWhileItsEventsFlow)
{
    logintest::EnsureApp();
    QThread* ui = QThread::currentThread();
    std::atomic<bool> gate{false};
    std::atomic<bool> offUi{true};
    std::vector<Step> results;
    std::vector<bool> onUi;
    QEventLoop loop;
    {
        CLoginStepRunner runner;
        // The first step waits until the UI thread has handled a timer: it only can while
        // the step runs elsewhere.
        runner.Post<Step>(
            [&] {
                offUi = offUi && QThread::currentThread() != ui;
                while (!gate.load())
                    std::this_thread::yield();
                return Step{1, "connected"};
            },
            [&](Step step) {
                results.push_back(step);
                onUi.push_back(QThread::currentThread() == ui);
            });
        runner.Post<Step>(
            [&] {
                return Step{2, "rooms"};
            },
            [&](Step step) {
                results.push_back(step);
                onUi.push_back(QThread::currentThread() == ui);
                loop.quit();
            });
        EXPECT_TRUE(runner.Busy());
        QTimer::singleShot(0, [&] { gate = true; });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_TRUE(offUi);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].order, 1);
    EXPECT_EQ(results[0].text, "connected");
    EXPECT_EQ(results[1].order, 2);
    EXPECT_EQ(results[1].text, "rooms");
    EXPECT_EQ(onUi, (std::vector<bool>{true, true}));
}

TEST(LoginStepRunner, ResultsOfADestroyedRunnerAreDropped)
{
    logintest::EnsureApp();
    int delivered = 0;
    std::atomic<int> ran{0};
    {
        CLoginStepRunner runner;
        for (int i = 0; i < 3; ++i)
            runner.Post<int>([&] { return ++ran; }, [&](int) { ++delivered; });
    }
    // Whatever ran had posted its result before the runner went: none is delivered.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(delivered, 0);
    EXPECT_LE(ran.load(), 3);
}

}  // namespace
