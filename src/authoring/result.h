// TResult: the one way the authoring code reports how an operation went.
//
// Every public function of this folder that can fail returns a TResult (or
// fills one it is given): a status, the subject the failure concerns (a file,
// a chapter; may be empty), the detail, and the warnings gathered on the way,
// which a successful operation may carry too. Nothing here throws to its
// caller. The command-line tools print a failure as their one line
//   tomel-build: book.json: chapters[2].file: file not found
// and each warning as "tomel-build: warning: ..."; the builder shows a
// failure in a message box (subject and detail on lines of their own) and
// the warnings where the author sees them.
#pragma once

#include <string>
#include <vector>

namespace tomel::authoring {

enum class TResultCode {
  kOk,
  kFailed,       // the input is refused or an operation on it failed: the detail says which
  kOutOfMemory,  // the work did not fit in memory
};

class TResult {
 public:
  TResult() = default;
  static TResult Failure(std::string subject, std::string detail, TResultCode code = TResultCode::kFailed);

  bool Ok() const { return code_ == TResultCode::kOk; }
  TResultCode Code() const { return code_; }
  const std::string& Subject() const { return subject_; }
  const std::string& Detail() const { return detail_; }
  // "subject: detail", or the detail alone without a subject.
  std::string Line() const;

  const std::vector<std::string>& Warnings() const { return warnings_; }
  void Warn(std::string warning) { warnings_.push_back(std::move(warning)); }

  // Marks the operation failed; the warnings gathered so far stay.
  void Fail(std::string subject, std::string detail, TResultCode code = TResultCode::kFailed);
  // Takes in what a step reported: its warnings after these, and its failure.
  void Merge(const TResult& step);

 private:
  TResultCode code_ = TResultCode::kOk;
  std::string subject_;
  std::string detail_;
  std::vector<std::string> warnings_;
};

}  // namespace tomel::authoring
