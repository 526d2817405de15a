// The window wrapper's guard: an exception thrown by a message handler
// must not cross the system's frames; it ends the message loop and is
// thrown again, once, where start-up can show it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/win/Window.h"

namespace changetocon::win {
namespace {

class ThrowingWindow : public TopWindow {
 public:
  int delivered = 0;
  ThrowingWindow() { Create(L"ChangetoconThrowingWindow", WS_OVERLAPPEDWINDOW, 0); }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_APP) return TopWindow::OnMessage(message, wParam, lParam);
    ++delivered;
    throw std::runtime_error("handler failed " + std::to_string(delivered));
  }
};

// Takes what is queued for this thread; true when the loop was told to end.
bool QuitPosted() {
  bool quit = false;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) quit = quit || message.message == WM_QUIT;
  return quit;
}

TEST(TopWindowTest, ExceptionInHandlerEndsLoopAndIsThrownAgainOnce) {
  ThrowingWindow window;
  ASSERT_NE(window.Handle(), nullptr);
  window.Send(WM_APP);
  window.Send(WM_APP);
  EXPECT_EQ(window.delivered, 2);
  EXPECT_TRUE(QuitPosted());
  try {
    TopWindow::RethrowEscaped();
    ADD_FAILURE() << "nothing was thrown again";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "handler failed 1");
  }
  EXPECT_NO_THROW(TopWindow::RethrowEscaped());
}

TEST(TopWindowTest, WrapperForgetsWindowDestroyedUnderIt) {
  ThrowingWindow window;
  DestroyWindow(window.Handle());
  EXPECT_EQ(window.Handle(), nullptr);
}

}  // namespace
}  // namespace changetocon::win
