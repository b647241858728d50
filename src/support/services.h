// The service objects the whole program shares, each created on first use and
// destroyed by the end steps.
//
// A getter creates its object when none is held (again after the object was
// freed) and returns null only when creation fails; callers then do nothing.
#pragma once

#include <functional>
#include <string_view>

namespace tomel {

class TPaths;
class TGeneral;
class TMisc;
class TLiteLanguage;

TPaths* GetPaths();
TGeneral* GetGeneral();
TMisc* GetMisc();
// The language table; created with loading from the settings folder.
TLiteLanguage* GetLanguage();

// Destroy an object; when it is the one a getter holds, the getter forgets it.
// Null does nothing.
void FreePaths(TPaths* paths);
void FreeGeneral(TGeneral* general);
void FreeMisc(TMisc* misc);
void FreeLanguage(TLiteLanguage* language);

// Called by the language table's destructor, so that a table destroyed by any
// means is no longer handed out.
void ForgetLanguage(const TLiteLanguage* language);

// The end steps of a run, in this order: free the paths, the general services
// and the misc object; delete "TImagePrinter.BMP" from the settings folder
// (through a fresh paths object, left for the end of the process); free the
// language table. `trace`, when set, is told each step as it starts.
//
// The program calls this when it ends. A run that used any service and never
// called it has the steps run when static objects are destroyed.
void RunEndSteps(const std::function<void(std::string_view step)>& trace = {});

}  // namespace tomel
