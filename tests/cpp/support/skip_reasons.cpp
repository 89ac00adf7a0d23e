#include "support/skip_reasons.h"

#include <gtest/gtest.h>

#include <vector>

namespace testsupport {

namespace {

// The skips of the running test, gathered between its start and its end.
class SkipReasons : public testing::EmptyTestEventListener {
 public:
  void skip_case(const std::string& why) {
    skipped_cases_ = true;
    add(why);
  }
  void case_ran() { ran_cases_ = true; }

 private:
  void OnTestStart(const testing::TestInfo&) override {
    reasons_.clear();
    skipped_cases_ = false;
    ran_cases_ = false;
  }

  void OnTestPartResult(const testing::TestPartResult& part) override {
    if (!part.skipped()) return;
    // The message up to the scoped traces GoogleTest adds below it.
    const std::string message = part.message();
    const std::string why = message.substr(0, message.find("\nGoogle Test trace:"));
    add(why.empty() ? "no reason given" : why);
  }

  // Runs before the results are written (they are written at the end of
  // the whole run), while the test is still the current one.
  void OnTestEnd(const testing::TestInfo& info) override {
    const testing::TestResult& result = *info.result();
    if (skipped_cases_ && !ran_cases_ && !result.Failed() && !result.Skipped())
      GTEST_MESSAGE_AT_(info.file(), info.line(), "no case of this test could run here", testing::TestPartResult::kSkip);
    if (reasons_.empty()) return;
    std::string joined;
    for (const auto& why : reasons_) joined += (joined.empty() ? "" : "; ") + why;
    testing::Test::RecordProperty("skip_reason", joined);
  }

  // Each reason once: a test that skips with the reason its volume case
  // already gave ("ntfs-3g: ..." then "...") names it once.
  void add(const std::string& why) {
    for (const auto& known : reasons_)
      if (known == why || known.ends_with(": " + why)) return;
    reasons_.push_back(why);
  }

  std::vector<std::string> reasons_;
  bool skipped_cases_ = false;
  bool ran_cases_ = false;
};

// Listens from the start of the program; GoogleTest owns it from here.
SkipReasons* const skip_reasons = [] {
  auto* listener = new SkipReasons();
  testing::UnitTest::GetInstance()->listeners().Append(listener);
  return listener;
}();

}  // namespace

void skip_case(const std::string& what, const std::string& why) { skip_reasons->skip_case(what + ": " + why); }

void case_ran() { skip_reasons->case_ran(); }

}  // namespace testsupport
