// The reader's main window started on a book, as the program starts it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/form1.h"
#include "common/scripted_modal.h"
#include "support/modal.h"

namespace tomel::testing {

// Start-up as the program runs it, with the process end recorded instead.
struct Started {
  TScriptedModal modal;
  ScopedModal scope{modal};
  std::optional<int> ended;
  std::unique_ptr<TForm1> form;

  explicit Started(const std::string& path, std::function<bool()> selfCheck = {}, const std::string& source = {}) {
    TForm1Options options;
    options.bookPath = path;
    options.bookSource = source;
    options.selfCheck = std::move(selfCheck);
    options.endProcess = [this](int status) { ended = status; };
    form = std::make_unique<TForm1>(options);
  }
};

}  // namespace tomel::testing
