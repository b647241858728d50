/*
 * Builds and combines operation reports: a failure keeps the warnings gathered so far, and merging
 * a step appends its warnings and takes over its failure.
 */
#include "authoring/result.h"

namespace tomel::authoring {

TResult TResult::Failure(std::string subject, std::string detail, TResultCode code) {
  TResult result;
  result.Fail(std::move(subject), std::move(detail), code);
  return result;
}

std::string TResult::Line() const { return subject_.empty() ? detail_ : subject_ + ": " + detail_; }

void TResult::Fail(std::string subject, std::string detail, TResultCode code) {
  // A failure asked for with kOk is recorded as kFailed, so Ok() is never true after Fail.
  code_ = code == TResultCode::kOk ? TResultCode::kFailed : code;
  subject_ = std::move(subject);
  detail_ = std::move(detail);
}

void TResult::Merge(const TResult& step) {
  warnings_.insert(warnings_.end(), step.warnings_.begin(), step.warnings_.end());
  // A successful step leaves this result's status alone; a failing one replaces any earlier
  // failure.
  if (!step.Ok()) Fail(step.subject_, step.detail_, step.code_);
}

}  // namespace tomel::authoring
