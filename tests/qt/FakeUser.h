// A stand-in for the user and the desktop around the window: answers the
// file dialog from a queue, records every message box (and answers whether
// to open its folder) and every batch's results, answers the folder
// dialog, records the folders opened, and keeps the remembered folders in
// memory. Also waits, as a user would, for the
// window's work to end.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRect>
#include <QStringList>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/form/FormLayout.h"
#include "app/qt/FormServices.h"
#include "app/qt/MainWindow.h"

namespace changetocon::testing {

// A part's place in the form's one layout table (app/form/FormLayout), for a
// window of the given size, as the window's widgets are placed.
inline QRect WidgetPlace(changetocon::form::FormPart part, int width = changetocon::form::kClientWidth,
                     int height = changetocon::form::kClientHeight) {
  const changetocon::form::FormRect place = changetocon::form::PlaceOf(part, width, height);
  return QRect(place.left, place.top, place.width, place.height);
}

inline QString ToQString(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return QDir::toNativeSeparators(
      QString::fromUtf8(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size())));
}

struct FakeUser {
  struct Shown {
    QString caption;
    QString text;
    QString details;
    form::MessageIcon icon = form::MessageIcon::None;
    std::optional<std::filesystem::path> folder;
  };
  struct Dialog {
    QString filter;
    QString startFolder;
    bool several = false;
  };
  std::deque<QStringList> answers;  // an empty list: the user cancels
  std::vector<Dialog> dialogs;
  QStringList filtersSeen;
  std::vector<Shown> messages;
  bool openFolderAnswer = false;
  QStringList openedFolders;
  std::optional<form::FolderNotOpened> openFolderFailure;  // what the file manager answers
  QString rememberedImageLimit;
  QString rememberedFolder;
  QStringList savedFolders;
  std::vector<form::BatchResults> batches;
  std::deque<QString> folderAnswers;  // an empty text: the user cancels
  QStringList folderDialogs;          // where each folder dialog started
  QString rememberedOutput;
  QStringList savedOutputs;

  qt::FormServices Services() {
    qt::FormServices services;
    services.askOpenFileNames = [this](QWidget*, const QString& filter, const QString& startFolder,
                                       bool several) -> QStringList {
      filtersSeen << filter;
      dialogs.push_back({filter, startFolder, several});
      if (answers.empty()) return {};
      QStringList answer = answers.front();
      answers.pop_front();
      return answer;
    };
    services.showMessage = [this](QWidget*, const form::Message& message) {
      messages.push_back({QString::fromStdString(message.caption), QString::fromStdString(message.text), QString::fromStdString(message.details), message.icon,
                          message.folder});
      return openFolderAnswer;
    };
    services.showBatchResults = [this](QWidget*, const form::BatchResults& results) {
      batches.push_back(results);
      return openFolderAnswer;
    };
    services.askFolder = [this](QWidget*, const QString& startFolder) {
      folderDialogs << startFolder;
      if (folderAnswers.empty()) return QString();
      QString answer = folderAnswers.front();
      folderAnswers.pop_front();
      return answer;
    };
    services.loadOutputFolder = [this] { return rememberedOutput; };
    services.saveOutputFolder = [this](const QString& folder) {
      rememberedOutput = folder;
      savedOutputs << folder;
    };
    services.openFolder = [this](const QString& folder) {
      openedFolders << folder;
      return openFolderFailure;
    };
    services.loadImageLimit = [this] { return rememberedImageLimit; };
    services.saveImageLimit = [this](const QString& bytes) { rememberedImageLimit = bytes; };
    services.loadLastFolder = [this] { return rememberedFolder; };
    services.saveLastFolder = [this](const QString& folder) {
      rememberedFolder = folder;
      savedFolders << folder;
    };
    return services;
  }
};

// Runs the window's event loop until its work, and the showing of its end,
// are over; false when that took more than ten seconds.
inline bool Settle(const changetocon::qt::MainWindow& form) {
  QDeadlineTimer deadline(10000);
  while (form.Working() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return !form.Working();
}

// Runs the event loop until `done` holds; false after ten seconds.
template <typename Condition>
bool RunUntil(Condition done) {
  QDeadlineTimer deadline(10000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

}  // namespace changetocon::testing
