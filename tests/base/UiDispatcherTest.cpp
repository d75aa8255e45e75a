/*
 * Checks how callbacks reach the UI thread through kUiDispatcherMessage. A handler registered
 * under an id owns its messages by key, and Dispatch takes the borrowed pointer and queues, posts,
 * sends or directly runs it, depending on the synchronous flag and on whether the target window is
 * known. Queued messages are flushed once the window is set and initialised, and PumpPending then
 * lets the posts run. A message runs only while its handler still holds it, and running it frees
 * the key. The tests read the resulting order from m_log.
 */
#include "UiDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestWindow.h"
#include "UiDispatcherFixture.h"

using testing_support::DispatcherWindowRole;
using testing_support::TestWindow;

namespace {

class UiDispatcherTest : public testing_support::UiDispatcherFixture {
protected:
    // A message of `handler` that logs "handler:key" when it runs.
    DispatcherMessage* Add(DispatcherHandler& handler, int key, bool synchronous = false) {
        auto message = std::make_unique<DispatcherMessage>(
            handler.Id(), key,
            [this, id = handler.Id(), key](LONG_PTR, LONG_PTR, LONG_PTR) -> LRESULT {
                m_log.push_back(std::to_wstring(id) + L":" + std::to_wstring(key));
                return 0;
            },
            0, 0, 0, synchronous);
        // The handler takes ownership and hands back the pointer that Dispatch needs, or null if
        // it refuses the message.
        return handler.AddMessage(std::move(message));
    }

    // The main window: created, made the dispatcher's target, then initialised.
    void MakeMainWindow() {
        m_main = std::make_unique<TestWindow>(DispatcherWindowRole);
        UiDispatcher::Instance().SetTargetWindow(m_main->Handle());
        // A send to a window of the calling thread runs the window procedure directly, so
        // initialisation is over when this returns.
        SendMessageW(m_main->Handle(), WM_INITDIALOG, 0, 0);
    }

    // One entry for each callback run, in running order. It needs no lock because these tests
    // start no second thread.
    std::vector<std::wstring> m_log;
    // Null until MakeMainWindow is called, which lets a test dispatch while there is no window.
    std::unique_ptr<TestWindow> m_main;
};

class Adder : public IDispatchTarget {
public:
    LRESULT OnDispatch(LONG_PTR a, LONG_PTR b, LONG_PTR c) override { return a + b + c; }
};

}  // namespace

TEST_F(UiDispatcherTest, AsynchronousMessagesBeforeTheWindowRunInHandlerAndKeyOrderAfterInit) {
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    const auto h2 = dispatcher.RegisterHandler(2);
    const auto h1 = dispatcher.RegisterHandler(1);
    // Dispatch order is 2:5, 1:9, 2:1, 1:3 and handler 2 was registered first. Both differ from
    // the sorted order expected below, so neither can pass for it.
    const struct {
        DispatcherHandler& handler;
        int key;
    } kOrder[] = {{*h2, 5}, {*h1, 9}, {*h2, 1}, {*h1, 3}};
    for (const auto& entry : kOrder) dispatcher.Dispatch(entry.handler.Id(), Add(entry.handler, entry.key), false);
    EXPECT_TRUE(m_log.empty());

    MakeMainWindow();
    EXPECT_TRUE(m_log.empty());  // flushed as posts: they run from the loop
    win32::PumpPending();
    EXPECT_EQ(m_log, (std::vector<std::wstring>{L"1:3", L"1:9", L"2:1", L"2:5"}));
    // Running a message must release its key. Keys that a handler was not given are not
    // outstanding either, so both handlers can be asked about all four.
    for (int key : {1, 3, 5, 9}) {
        EXPECT_FALSE(h1->IsOutstanding(key));
        EXPECT_FALSE(h2->IsOutstanding(key));
    }
}

TEST_F(UiDispatcherTest, SynchronousDispatchOnTheUiThreadBeforeTheWindowRunsAtOnce) {
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    const auto handler = dispatcher.RegisterHandler(4);
    // This is the thread that would create the window, so waiting for one here would never end.
    // The message has to run inside the call.
    dispatcher.Dispatch(4, Add(*handler, 1, true), true);
    EXPECT_EQ(m_log, (std::vector<std::wstring>{L"4:1"}));
    EXPECT_FALSE(handler->IsOutstanding(1));
}

TEST_F(UiDispatcherTest, MessagesOfAnUnregisteredHandlerAreDroppedAtFlush) {
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    const auto kept = dispatcher.RegisterHandler(1);
    const auto gone = dispatcher.RegisterHandler(2);
    dispatcher.Dispatch(1, Add(*kept, 1), false);
    dispatcher.Dispatch(2, Add(*gone, 1), false);
    // The local pointer `gone` keeps the handler object alive, so its message is dropped because
    // the id is no longer registered, not because the object is destroyed.
    EXPECT_TRUE(dispatcher.UnregisterHandler(2));
    EXPECT_FALSE(dispatcher.UnregisterHandler(2));
    MakeMainWindow();
    win32::PumpPending();
    EXPECT_EQ(m_log, (std::vector<std::wstring>{L"1:1"}));
}

TEST_F(UiDispatcherTest, ACompletedQueuedMessageIsNeitherRunNorRead) {
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    const auto handler = dispatcher.RegisterHandler(1);
    dispatcher.Dispatch(1, Add(*handler, 1), false);
    EXPECT_TRUE(handler->Complete(1));  // freed while its pointer waits in the queue
    // The queue now holds a stale entry and a live one under the same handler, and the flush must
    // tell them apart.
    dispatcher.Dispatch(1, Add(*handler, 2), false);
    MakeMainWindow();
    win32::PumpPending();
    EXPECT_EQ(m_log, (std::vector<std::wstring>{L"1:2"}));
}

TEST_F(UiDispatcherTest, WithTheWindowKnownAsynchronousPostsAndSynchronousSends) {
    MakeMainWindow();
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    const auto handler = dispatcher.RegisterHandler(3);
    dispatcher.Dispatch(3, Add(*handler, 1), false);
    EXPECT_TRUE(m_log.empty());
    dispatcher.Dispatch(3, Add(*handler, 2, true), true);
    // The send overtakes the earlier post, which stays in the message queue until the loop runs.
    EXPECT_EQ(m_log, (std::vector<std::wstring>{L"3:2"}));
    win32::PumpPending();
    EXPECT_EQ(m_log, (std::vector<std::wstring>{L"3:2", L"3:1"}));
}

TEST_F(UiDispatcherTest, A31027WhoseMessageIsNotOutstandingIsNotRun) {
    MakeMainWindow();
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    const auto handler = dispatcher.RegisterHandler(1);
    DispatcherMessage* message = Add(*handler, 7);
    dispatcher.Dispatch(1, message, false);
    handler->Complete(7);  // its key leaves the map before the 31027 arrives
    win32::PumpPending();
    EXPECT_TRUE(m_log.empty());

    // Forged or foreign pointers are compared, never read; other windows only consume 31027.
    DispatcherMessage* live = Add(*handler, 8);
    // wParam carries the handler id and lParam the message pointer. The three refused sends each
    // break one condition: a pointer that handler 1 does not hold, the unregistered handler 99,
    // and a window that is not the target.
    EXPECT_EQ(SendMessageW(m_main->Handle(), kUiDispatcherMessage, 1, 0x1234), 0);
    EXPECT_EQ(SendMessageW(m_main->Handle(), kUiDispatcherMessage, 99, reinterpret_cast<LPARAM>(live)), 0);
    TestWindow other(DispatcherWindowRole);
    EXPECT_EQ(SendMessageW(other.Handle(), kUiDispatcherMessage, 1, reinterpret_cast<LPARAM>(live)), 0);
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(handler->IsOutstanding(8));
    // The same id and pointer reach the target window this time and run, which shows that message
    // 8 was in order during the refusals.
    EXPECT_EQ(SendMessageW(m_main->Handle(), kUiDispatcherMessage, 1, reinterpret_cast<LPARAM>(live)), 0);
    EXPECT_EQ(m_log, (std::vector<std::wstring>{L"1:8"}));
}

TEST_F(UiDispatcherTest, DispatchIgnoresPointersItsHandlerDoesNotHold) {
    MakeMainWindow();
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    const auto handler = dispatcher.RegisterHandler(1);
    const auto otherHandler = dispatcher.RegisterHandler(2);
    DispatcherMessage* ofOther = Add(*otherHandler, 1);
    // Reading through this address would crash, so the dispatcher may only compare it with the
    // pointers the handler holds.
    dispatcher.Dispatch(1, reinterpret_cast<DispatcherMessage*>(0x1234), false);
    dispatcher.Dispatch(1, ofOther, true);
    // Here the handler id itself is unknown. In the call before, handler 1 exists but the message
    // belongs to handler 2.
    dispatcher.Dispatch(5, ofOther, true);
    // The high word of GetQueueStatus tells which kinds of message are in the queue now, so zero
    // means that nothing was posted.
    EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE) >> 16, 0u);
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(otherHandler->IsOutstanding(1));
}

TEST_F(UiDispatcherTest, WithNoHandlerFlushSendsNothing) {
    MakeMainWindow();
    UiDispatcher::Instance().FlushQueued();
    EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE) >> 16, 0u);
}

TEST_F(UiDispatcherTest, RegistrationRefusesDuplicates) {
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    const auto handler = dispatcher.RegisterHandler(1);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(dispatcher.RegisterHandler(1), nullptr);
    EXPECT_EQ(dispatcher.FindHandler(1), handler);
    EXPECT_EQ(dispatcher.FindHandler(2), nullptr);
    ASSERT_NE(Add(*handler, 1), nullptr);
    // A key can be used again only after its message has run or been completed.
    EXPECT_EQ(Add(*handler, 1), nullptr);  // key outstanding
    EXPECT_EQ(handler->AddMessage(std::make_unique<DispatcherMessage>(2, 5, DispatcherMessage::Function{}, 0, 0, 0,
                                                                      false)),
              nullptr);  // another handler's message
}

TEST_F(UiDispatcherTest, InvokeCallsTheObjectOrTheFunctionWithTheThreeWords) {
    // Invoke needs no registered handler, so the messages are built directly. The words 1, 20 and
    // 300 fill separate digits, and a lost or doubled one would show in the sum 321.
    const DispatcherMessage object(1, 1, std::make_shared<Adder>(), 1, 20, 300, false);
    EXPECT_EQ(object.Kind(), DispatcherMessage::kObjectKind);
    EXPECT_EQ(object.Invoke(), 321);
    const DispatcherMessage function(
        1, 2, [](LONG_PTR a, LONG_PTR b, LONG_PTR c) -> LRESULT { return a * b * c; }, 2, 3, 4, true);
    EXPECT_EQ(function.Kind(), DispatcherMessage::kFunctionKind);
    EXPECT_TRUE(function.IsSynchronous());
    EXPECT_EQ(function.Invoke(), 24);
    // With a null object or an empty function there is nothing to call, and Invoke answers 0.
    EXPECT_EQ(DispatcherMessage(1, 3, std::shared_ptr<IDispatchTarget>(), 1, 2, 3, false).Invoke(), 0);
    EXPECT_EQ(DispatcherMessage(1, 4, DispatcherMessage::Function{}, 1, 2, 3, false).Invoke(), 0);
}
