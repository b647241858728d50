// Inside the authoring code only: a step deep in an operation (a field of a
// manifest, a library of a runtime) gives up by throwing TFailure, and the
// operation's public function turns it into its TResult with Guarded. Never
// seen outside this folder.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "authoring/result.h"
#include "storage/messages.h"

namespace tomel::authoring {

class TFailure : public std::exception {
 public:
  TFailure(std::string subject, std::string detail) : subject_(std::move(subject)), detail_(std::move(detail)) {}
  const char* what() const noexcept override { return detail_.c_str(); }
  const std::string& Subject() const { return subject_; }
  const std::string& Detail() const { return detail_; }

 private:
  std::string subject_;
  std::string detail_;
};

// Runs `step` and notes in `result` how it ended: a TFailure as it says,
// memory running out as "Out of memory", any other exception by its text.
template <typename Step>
TResult& Guarded(TResult& result, Step&& step) noexcept {
  try {
    std::forward<Step>(step)();
  } catch (const TFailure& failure) {
    result.Fail(failure.Subject(), failure.Detail());
  } catch (const std::bad_alloc&) {
    result.Fail({}, std::string(msg::kOutOfMemory), TResultCode::kOutOfMemory);
  } catch (const std::exception& e) {
    result.Fail({}, e.what());
  } catch (...) {
    result.Fail({}, std::string(msg::kUnexpectedError));
  }
  return result;
}

}  // namespace tomel::authoring
