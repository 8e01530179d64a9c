/*
 * Stands in for the platform in tests: a test sets pick and config beforehand, then reads what the
 * code under test left in labels and sinks. Each opened channel adds one entry to both lists, so
 * equal indexes belong together.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/platform.h"

namespace celqor {

// A Platform for tests: channels record their messages; the dialog answers a fixed pick.
class TestPlatform : public Platform {
 public:
  class Sink : public ProgressSink {
   public:
    void post(std::string json) override {
      // Commands may post from a worker thread.
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(std::move(json));
    }
    std::mutex mutex;
    std::vector<std::string> messages;
  };

  Result<std::shared_ptr<ProgressSink>> open_channel(std::string_view label_json) override {
    labels.emplace_back(label_json);
    sinks.push_back(std::make_shared<Sink>());
    // The list shares ownership, so messages stay readable after the command drops its channel.
    return std::shared_ptr<ProgressSink>(sinks.back());
  }
  Result<std::optional<std::filesystem::path>> pick_file(const FileFilter&) override {
    return pick;
  }
  std::optional<std::filesystem::path> config_dir() override { return config; }

  std::vector<std::string> labels;
  std::vector<std::shared_ptr<Sink>> sinks;
  std::optional<std::filesystem::path> pick;
  std::optional<std::filesystem::path> config;
};

}  // namespace celqor
