/*
 * Holds one shared instance of each service in file-local pointers. The Get functions create an
 * instance on demand through Obtain, the Free functions delete through Free, and RunEndSteps frees
 * them in a fixed order. Two flags tie this to a static guard: every getter call marks the
 * services used, and RunEndSteps marks the end steps done. The guard's destructor therefore runs
 * the steps only for a run that used a service and never ran them itself.
 */
#include "support/services.h"

#include <new>
#include <string>

#include "support/general.h"
#include "support/language.h"
#include "support/misc.h"
#include "support/paths.h"

namespace tomel {
namespace {

// Null while no object is held; set by the getters and cleared by the Free functions or
// ForgetLanguage.
TPaths* pathsInstance = nullptr;
TGeneral* generalInstance = nullptr;
TMisc* miscInstance = nullptr;
TLiteLanguage* languageInstance = nullptr;

// Set by every getter call, even one whose creation fails.
bool servicesUsed = false;
bool endStepsRan = false;

// A failed construction leaves the pointer null, so the next call tries again with the same
// arguments.
template <typename T, typename... Args>
T* Obtain(T*& instance, Args... args) {
  servicesUsed = true;
  if (instance == nullptr) {
    try {
      instance = new T(args...);
    } catch (...) {
      instance = nullptr;
    }
  }
  return instance;
}

// Any object is deleted, but only the held one is forgotten, so the getter builds a new one on its
// next call.
template <typename T>
void Free(T* object, T*& instance) {
  if (object == nullptr) return;
  if (object == instance) instance = nullptr;
  delete object;
}

// Runs the end steps at static destruction when the program did not.
struct EndStepsGuard {
  EndStepsGuard() = default;
  EndStepsGuard(const EndStepsGuard&) = delete;
  EndStepsGuard& operator=(const EndStepsGuard&) = delete;
  ~EndStepsGuard() {
    if (servicesUsed && !endStepsRan) RunEndSteps();
  }
};
EndStepsGuard endStepsGuard;

}  // namespace

TPaths* GetPaths() { return Obtain(pathsInstance); }
TGeneral* GetGeneral() { return Obtain(generalInstance); }
TMisc* GetMisc() { return Obtain(miscInstance); }
TLiteLanguage* GetLanguage() { return Obtain(languageInstance, true); }

void FreePaths(TPaths* paths) { Free(paths, pathsInstance); }
void FreeGeneral(TGeneral* general) { Free(general, generalInstance); }
void FreeMisc(TMisc* misc) { Free(misc, miscInstance); }
void FreeLanguage(TLiteLanguage* language) { Free(language, languageInstance); }

void ForgetLanguage(const TLiteLanguage* language) {
  if (language != nullptr && language == languageInstance) languageInstance = nullptr;
}

void RunEndSteps(const std::function<void(std::string_view step)>& trace) {
  // Set before any step, so the guard skips the steps even when one of them throws.
  endStepsRan = true;
  auto step = [&trace](std::string_view name) {
    if (trace) trace(name);
  };
  // One exception silently ends the remaining steps; a throw while removing the file skips freeing
  // the language table.
  try {
    step("free paths");
    FreePaths(pathsInstance);
    step("free general");
    FreeGeneral(generalInstance);
    step("free misc");
    FreeMisc(miscInstance);
    step("remove TImagePrinter.BMP");
    // The held paths object was just freed, so GetPaths builds a new one here, and it is not freed
    // afterwards.
    if (TPaths* paths = GetPaths()) {
      const std::string settings = paths->MakerFolder("Settings");
      // An empty folder removes nothing; the folder text is joined to the name directly, with no
      // separator added.
      if (!settings.empty()) paths->RemoveFile(settings + "TImagePrinter.BMP");
    }
    step("free language");
    FreeLanguage(languageInstance);
  } catch (...) {
  }
}

}  // namespace tomel
