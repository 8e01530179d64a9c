#include "shell/page_channels.h"

#include <mutex>
#include <string>
#include <utility>

#include "base/json_writer.h"
#include "shell/main_thread.h"

namespace celqor::shell {
namespace {

// Delivers a channel message to the page. Main thread only.
void deliver(const PageWindow& page, uint64_t channel, uint64_t seq, const std::string& json) {
  // The message travels as a JSON string literal that the page parses: nothing the back end posts
  // is ever evaluated as script.
  const std::string script = "window.__CELQOR__&&window.__CELQOR__.__deliver(" +
                             std::to_string(channel) + "," + std::to_string(seq) + "," +
                             json_quote(json) + ")";
  webkit_web_view_evaluate_javascript(page.view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Tells the page the channel ended after `count` messages. Main thread only.
void close_channel(const PageWindow& page, uint64_t channel, uint64_t count) {
  const std::string script = "window.__CELQOR__&&window.__CELQOR__.__close(" +
                             std::to_string(channel) + "," + std::to_string(count) + ")";
  webkit_web_view_evaluate_javascript(page.view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

class PageChannel : public ProgressSink {
 public:
  PageChannel(const PageWindow& page, uint64_t id) : page_(page), id_(id) {}

  ~PageChannel() override {
    uint64_t count;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      count = next_seq_;
    }
    const PageWindow* page = &page_;
    const uint64_t id = id_;
    on_main_thread([page, id, count] { close_channel(*page, id, count); });
  }

  void post(std::string json) override {
    uint64_t seq;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seq = next_seq_++;
    }
    const PageWindow* page = &page_;
    const uint64_t id = id_;
    on_main_thread([page, id, seq, json = std::move(json)] { deliver(*page, id, seq, json); });
  }

 private:
  const PageWindow& page_;
  const uint64_t id_;
  std::mutex mutex_;
  uint64_t next_seq_ = 0;
};

}  // namespace

std::shared_ptr<ProgressSink> open_page_channel(const PageWindow& page, uint64_t id) {
  return std::make_shared<PageChannel>(page, id);
}

}  // namespace celqor::shell
