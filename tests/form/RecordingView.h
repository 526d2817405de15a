// A stand-in for a window in the model's tests: records what the model
// asks of it (states shown, dialogs, message boxes, batch results, folders
// opened), answers the dialogs from queues, and runs what the worker posts
// on the test's thread, as a window's message loop would; and a model
// driven through it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "app/form/FormModel.h"
#include "app/form/FormView.h"

namespace changetocon::form {

// Records what the model asks of a window; answers the dialog from a queue.
class RecordingView : public FormView {
 public:
  std::vector<FormState> shown;
  std::deque<std::vector<std::filesystem::path>> answers;
  struct Dialog {
    std::filesystem::path startFolder;
    bool several = false;
  };
  std::vector<Dialog> dialogs;
  std::vector<Message> messages;
  // What the window showed when each message box came up.
  std::vector<FormState> shownAtMessage;
  bool openFolderAnswer = false;
  std::vector<std::filesystem::path> openedFolders;
  std::vector<BatchResults> batches;
  std::deque<std::optional<std::filesystem::path>> folderAnswers;
  std::vector<std::filesystem::path> folderDialogs;  // where each folder dialog started

  void Show(const FormState& state) override { shown.push_back(state); }
  std::vector<std::filesystem::path> AskPackages(const std::filesystem::path& startFolder, bool several) override {
    dialogs.push_back({startFolder, several});
    if (answers.empty()) return {};
    std::vector<std::filesystem::path> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool ShowMessage(const Message& message) override {
    messages.push_back(message);
    shownAtMessage.push_back(shown.back());
    return openFolderAnswer;
  }
  bool ShowBatchResults(const BatchResults& results) override {
    batches.push_back(results);
    shownAtMessage.push_back(shown.back());
    return openFolderAnswer;
  }
  std::optional<std::filesystem::path> AskFolder(const std::filesystem::path& startFolder) override {
    folderDialogs.push_back(startFolder);
    if (folderAnswers.empty()) return std::nullopt;
    std::optional<std::filesystem::path> answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
  }
  // What the file manager answers: nothing when the folder opened.
  std::optional<FolderNotOpened> openFolderFailure;
  std::optional<FolderNotOpened> OpenFolder(const std::filesystem::path& folder) override {
    openedFolders.push_back(folder);
    return openFolderFailure;
  }
  void Post(std::function<void()> task) override {
    const std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
    wake_.notify_all();
  }

  // Runs posted tasks, as the window's loop would, until `done` holds;
  // false when it did not within a few seconds.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_until(lock, deadline, [this] { return !posted_.empty(); })) return false;
        task = std::move(posted_.front());
        posted_.pop_front();
      }
      task();
    }
    return true;
  }
  // Runs whatever has been posted so far.
  void RunPosted() {
    for (;;) {
      std::function<void()> task;
      {
        const std::lock_guard lock(mutex_);
        if (posted_.empty()) return;
        task = std::move(posted_.front());
        posted_.pop_front();
      }
      task();
    }
  }
  const FormState& Last() const { return shown.back(); }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posted_;
};

// A model with a recording view, driven as a user would: each command
// waits until the model is idle again.
struct DrivenModel {
  RecordingView view;
  FormModel model;

  explicit DrivenModel(FormEngine engine = DefaultFormEngine()) : model(view, std::move(engine)) {}

  // Runs what the worker posts until the model is idle.
  void Settle() { ASSERT_TRUE(view.RunUntil([this] { return !model.Working(); })); }
  void Browse(std::vector<std::filesystem::path> paths) {
    view.answers.push_back(std::move(paths));
    model.Browse();
    Settle();
  }
  void Browse(const std::filesystem::path& path) { Browse(std::vector<std::filesystem::path>{path}); }
  void Convert() {
    model.Convert();
    Settle();
  }
};

}  // namespace changetocon::form
